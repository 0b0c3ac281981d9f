// Life cycle: instances opened and closed many times, many alive at once and closed
// in any order, and process calls at moments a careless host makes them.
#include <algorithm>
#include <memory>
#include <vector>

#include "host/validate/audio_rig.h"
#include "host/validate/checks.h"

namespace {

constexpr int kOpenCloseCycles = 50;
constexpr int kInstancesAtOnce = 33;

/// One announced block of the test signal through the instance.
void processOneBlock(PluginInstance& instance, const AudioBuffer& signal) {
    // The call works on a copy, so the signal made once at the start serves all the instances
    // unchanged.
    AudioBuffer input = signal;
    AudioBuffer output = outputBufferFor(instance, input.frames());
    processSpan(instance, input, output, 0, static_cast<VstInt32>(input.frames()));
}

}  // namespace

CheckResult checkLifecycle(const CheckContext& context) {
    Findings findings;
    SeededRandom random(context.seed, "lifecycle");

    context.step("opening the first instance");
    // Needed just for the shape of the input buffer. It is closed before the cycles start, so it
    // is not alive beside the instances they count.
    std::unique_ptr<PluginInstance> probe = std::make_unique<PluginInstance>(context.library);
    AudioBuffer signal = inputBufferFor(*probe, kAnnouncedBlockSize);
    fillTestSignal(signal, random);
    probe.reset();

    for (int cycle = 1; cycle <= kOpenCloseCycles; ++cycle) {
        context.step("open/close cycle " + std::to_string(cycle));
        // The instance is destroyed at the end of each pass, before the next step is named, so a
        // crash while closing is reported with its own cycle.
        auto instance = startInstance(context);
        processOneBlock(*instance, signal);
    }

    context.step("opening " + std::to_string(kInstancesAtOnce) + " instances");
    std::vector<std::unique_ptr<PluginInstance>> instances;
    for (int i = 0; i < kInstancesAtOnce; ++i) {
        instances.push_back(startInstance(context));
        // Each new instance runs once beside those opened before it; the loop below runs them all
        // again with the full number alive.
        processOneBlock(*instances.back(), signal);
    }
    context.step("processing with " + std::to_string(kInstancesAtOnce) + " instances alive");
    for (auto& instance : instances) processOneBlock(*instance, signal);
    std::vector<int> order(instances.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // Shuffles by swapping each place, from the last down to the second, with one at or before it.
    // The seed fixes the order, so a failure can be repeated. The unsigned `i` needs `order` to
    // hold at least one entry.
    for (std::size_t i = order.size() - 1; i > 0; --i) {
        std::swap(order[i], order[static_cast<std::size_t>(random.between(0, static_cast<int64_t>(i)))]);
    }
    for (int index : order) {
        context.step("closing instance " + std::to_string(index + 1) + " of " + std::to_string(kInstancesAtOnce));
        // Empties the slot but keeps the vector's length, so the indices still to come stay valid.
        instances[static_cast<std::size_t>(index)].reset();
    }

    context.step("processing before the first resume");
    // Made directly, not by `startInstance`, so that a block can be processed before `resume` is
    // called.
    PluginInstance instance(context.library);
    instance.setSampleRate(kReferenceRate);
    instance.setBlockSize(kAnnouncedBlockSize);
    processOneBlock(instance, signal);
    context.step("processing after resume");
    instance.resume();
    processOneBlock(instance, signal);
    context.step("processing after suspend");
    instance.suspend();
    processOneBlock(instance, signal);
    // Named last because the instance is destroyed on return. No finding is added above, so
    // reaching the return means PASS.
    context.step("closing after processing while off");

    return findings.result(std::to_string(kOpenCloseCycles) + " open/close cycles, " +
                           std::to_string(kInstancesAtOnce) +
                           " instances at once closed in random order, processing before resume and after suspend");
}
