// Threads: hosts change parameters and programs from their user-interface or
// automation thread while the audio thread processes. Neither may crash the other
// or bring non-finite values into the audio.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "host/validate/audio_rig.h"
#include "host/validate/checks.h"
#include "host/validate/text_probe.h"

namespace {

constexpr auto kDuration = std::chrono::seconds(3);
constexpr VstInt32 kBlockLength = 128;

// Program changes are rarer than parameter changes in a session, and heavier.
constexpr int kParameterCallsPerProgramChange = 8;

enum class ParameterCall { Set, Read, ReadDisplay, Count };

/// The second thread: random changes and reads until told to stop.
void changeRandomly(PluginInstance& instance, uint64_t seed, const std::atomic<bool>& stop,
                    std::atomic<long>& changes) {
    SeededRandom random(seed, "threads: control");
    const VstInt32 params = instance.numParams();
    const VstInt32 programs = instance.numPrograms();
    if (params == 0 && programs == 0) return;
    while (!stop.load(std::memory_order_relaxed)) {
        if (programs > 0 && (params == 0 || random.between(0, kParameterCallsPerProgramChange) == 0)) {
            instance.setProgram(static_cast<VstInt32>(random.between(0, programs - 1)));
        } else {
            const auto param = static_cast<VstInt32>(random.between(0, params - 1));
            switch (static_cast<ParameterCall>(random.between(0, static_cast<int>(ParameterCall::Count) - 1))) {
                case ParameterCall::Set:
                    instance.setParameter(param, random.unit());
                    break;
                case ParameterCall::Read:
                    instance.parameter(param);
                    break;
                default:
                    probeText(instance, effGetParamDisplay, param);
                    break;
            }
        }
        changes.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

CheckResult checkThreads(const CheckContext& context) {
    Findings findings;
    SeededRandom random(context.seed, "threads: audio");
    auto instance = startInstance(context, {kReferenceRate, kBlockLength, std::nullopt});
    if (instance->numParams() == 0 && instance->numPrograms() == 0) {
        findings.note("no parameters or programs to change");
    }
    AudioBuffer input = inputBufferFor(*instance, kBlockLength);
    fillTestSignal(input, random);
    AudioBuffer output = outputBufferFor(*instance, kBlockLength);
    AudioBuffer source = input;

    context.step("processing while a second thread changes parameters and programs");
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    std::thread control(changeRandomly, std::ref(*instance), context.seed, std::cref(stop), std::ref(changes));
    long blocks = 0;
    const auto end = std::chrono::steady_clock::now() + kDuration;
    while (std::chrono::steady_clock::now() < end) {
        source = input;  // what the plug-in gets must not depend on what it did to the last block
        processSpan(*instance, source, output, 0, kBlockLength);
        ++blocks;
        if (auto bad = firstNonFinite(output)) {
            findings.fail("non-finite output in block " + std::to_string(blocks) + " while a second thread made " +
                          "changes, " + describePosition(*bad));
            break;
        }
    }
    stop.store(true, std::memory_order_relaxed);
    control.join();

    return findings.result(std::to_string(kDuration.count()) + " s: " + std::to_string(blocks) + " blocks of " +
                           std::to_string(kBlockLength) + " frames while a second thread made " +
                           std::to_string(changes.load()) + " parameter and program changes and reads; output finite");
}
