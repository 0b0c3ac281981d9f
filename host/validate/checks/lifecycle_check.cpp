// Life cycle: instances opened and closed many times, many alive at once and closed
// in any order, and the calls around switching on and off that hosts make: VST 2.4
// hosts suspend and resume again between blocks (processing while switched off is
// no host's habit, and odd-calls tries it apart); LV2 hosts activate again and
// free without activating, and activate should clear what earlier audio left
// (LV2 asks it to; one that does not plays the end of old audio when switched on
// again, which hosts survive). Every block's output must be audio a host can play.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/validate/rig/audio_rig.h"
#include "host/validate/checks/checks.h"
#include "host/validate/checks/checks_lv2.h"

namespace {

constexpr int kOpenCloseCycles = 50;
constexpr int kInstancesAtOnce = 33;

/// One announced block of the test signal through the instance; a FAIL, once per
/// check, for output no host can play.
void processOneBlock(Findings& findings, Plugin& instance, const AudioBuffer& signal, const std::string& when) {
    AudioBuffer input = signal;
    AudioBuffer output = outputBufferFor(instance, input.frames());
    processSpan(instance, input, output, 0, static_cast<int>(input.frames()));
    if (findings.failed()) return;
    if (auto bad = firstUnusable(output)) {
        findings.fail("unusable output for finite input " + when + " (" + std::to_string(input.frames()) +
                      "-frame block at " + std::to_string(static_cast<long>(instance.sampleRate())) + " Hz), " +
                      describeUnusable(output, *bad));
    }
}

std::string vstSuspendResume(Findings& findings, const CheckContext& context, const AudioBuffer& signal) {
    context.step("processing, suspend and resume again");
    auto instance = startInstance(context);
    processOneBlock(findings, *instance, signal, "before a suspend");
    instance->deactivate();
    instance->activate();
    context.step("processing after suspend and resume");
    processOneBlock(findings, *instance, signal, "after suspend and resume");
    context.step("suspending and closing");
    instance->deactivate();
    instance.reset();
    return "suspend and resume between blocks";
}

}  // namespace

CheckResult checkLifecycle(const CheckContext& context) {
    Findings findings;
    SeededRandom random(context.seed, "lifecycle");

    context.step("opening the first instance");
    std::unique_ptr<Plugin> probe = openInstance(context);
    AudioBuffer signal = inputBufferFor(*probe, kAnnouncedBlockSize);
    fillTestSignal(signal, random);
    probe.reset();

    for (int cycle = 1; cycle <= kOpenCloseCycles; ++cycle) {
        context.step("open/close cycle " + std::to_string(cycle));
        auto instance = startInstance(context);
        processOneBlock(findings, *instance, signal, "in open/close cycle " + std::to_string(cycle));
    }

    context.step("opening " + std::to_string(kInstancesAtOnce) + " instances");
    std::vector<std::unique_ptr<Plugin>> instances;
    for (int i = 0; i < kInstancesAtOnce; ++i) {
        instances.push_back(startInstance(context));
        processOneBlock(findings, *instances.back(), signal, "in instance " + std::to_string(i + 1));
    }
    context.step("processing with " + std::to_string(kInstancesAtOnce) + " instances alive");
    for (auto& instance : instances) {
        processOneBlock(findings, *instance, signal, "with " + std::to_string(kInstancesAtOnce) + " instances alive");
    }
    std::vector<int> order(instances.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    for (std::size_t i = order.size() - 1; i > 0; --i) {
        std::swap(order[i], order[static_cast<std::size_t>(random.between(0, static_cast<int64_t>(i)))]);
    }
    for (int index : order) {
        context.step("closing instance " + std::to_string(index + 1) + " of " + std::to_string(kInstancesAtOnce));
        instances[static_cast<std::size_t>(index)].reset();
    }

    const std::string switching = context.format == PluginFormat::Lv2
                                      ? lv2Reactivation(findings, context, signal, random)
                                      : vstSuspendResume(findings, context, signal);

    return findings.result(std::to_string(kOpenCloseCycles) + " open/close cycles, " +
                           std::to_string(kInstancesAtOnce) + " instances at once closed in random order, " +
                           switching);
}
