// Threads: hosts change parameters and programs from their user-interface or
// automation thread while the audio thread processes. Neither may crash the other
// or bring non-finite values into the audio. VST 2.4 allows the changes during a
// process call; LV2 ports are the host's memory that `run` reads, so its hosts
// write them from the other thread only between runs, which is what is done here.
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/validate/rig/audio_rig.h"
#include "host/validate/checks/checks.h"

namespace {

constexpr auto kDuration = std::chrono::seconds(3);
constexpr int kBlockLength = 128;

// Program changes are rarer than parameter changes in a session, and heavier.
constexpr int kParameterCallsPerProgramChange = 8;

enum class ParameterCall { Set, Read, ReadDisplay, Count };

/// Held around each change, and around each process call where the format keeps
/// changes out of them.
struct ChangeGate {
    std::mutex lock;
    bool betweenCallsOnly = false;

    std::optional<std::unique_lock<std::mutex>> enter() {
        if (!betweenCallsOnly) return std::nullopt;
        return std::unique_lock<std::mutex>(lock);
    }
};

/// The second thread: random changes and reads until told to stop.
void changeRandomly(Plugin& instance, uint64_t seed, ChangeGate& gate, const std::atomic<bool>& stop,
                    std::atomic<long>& changes) {
    SeededRandom random(seed, "threads: control");
    const int params = instance.parameterCount();
    const int programs = instance.programCount();
    if (params == 0 && programs == 0) return;
    while (!stop.load(std::memory_order_relaxed)) {
        {
            const auto held = gate.enter();
            if (programs > 0 && (params == 0 || random.between(0, kParameterCallsPerProgramChange) == 0)) {
                instance.selectProgram(static_cast<int>(random.between(0, programs - 1)));
            } else {
                const auto param = static_cast<int>(random.between(0, params - 1));
                switch (static_cast<ParameterCall>(random.between(0, static_cast<int>(ParameterCall::Count) - 1))) {
                    case ParameterCall::Set:
                        setParameterFraction(instance, param, random.unit());
                        break;
                    case ParameterCall::Read:
                        instance.parameter(param);
                        break;
                    default:
                        instance.parameterDisplay(param);
                        break;
                }
            }
        }
        changes.fetch_add(1, std::memory_order_relaxed);
        // Lets the audio thread in between changes when they share the gate.
        if (gate.betweenCallsOnly) std::this_thread::yield();
    }
}

}  // namespace

CheckResult checkThreads(const CheckContext& context) {
    Findings findings;
    SeededRandom random(context.seed, "threads: audio");
    auto instance = startInstance(context, {kReferenceRate, kBlockLength, std::nullopt});
    if (instance->parameterCount() == 0 && instance->programCount() == 0) {
        findings.note("no parameters or programs to change");
    }
    AudioBuffer input = inputBufferFor(*instance, kBlockLength);
    fillTestSignal(input, random);
    AudioBuffer output = outputBufferFor(*instance, kBlockLength);
    AudioBuffer source = input;
    ChangeGate gate;
    gate.betweenCallsOnly = !instance->changesDuringProcess();
    const std::string when = gate.betweenCallsOnly ? "between runs" : "while processing";

    context.step("processing while a second thread changes parameters and programs");
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    std::thread control(changeRandomly, std::ref(*instance), context.seed, std::ref(gate), std::cref(stop),
                        std::ref(changes));
    long blocks = 0;
    const auto end = std::chrono::steady_clock::now() + kDuration;
    while (std::chrono::steady_clock::now() < end) {
        source = input;  // what the plug-in gets must not depend on what it did to the last block
        {
            const auto held = gate.enter();
            processSpan(*instance, source, output, 0, kBlockLength);
        }
        ++blocks;
        if (auto bad = firstUnusable(output)) {
            findings.fail("unusable output in block " + std::to_string(blocks) + " while a second thread made " +
                          "changes, " + describeUnusable(output, *bad));
            break;
        }
    }
    stop.store(true, std::memory_order_relaxed);
    control.join();

    return findings.result(std::to_string(kDuration.count()) + " s: " + std::to_string(blocks) + " blocks of " +
                           std::to_string(kBlockLength) + " frames while a second thread made " +
                           std::to_string(changes.load()) + " parameter and program changes and reads " + when +
                           "; output finite");
}
