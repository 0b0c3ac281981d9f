// Threads: hosts change parameters and programs from their user-interface or
// automation thread while the audio thread processes. Neither may crash the other
// or bring non-finite values into the audio. VST 2.4 allows the changes during a
// process call; LV2 ports are the host's memory that `run` reads, so its hosts
// write them from the other thread only between runs, which is what is done here.
// When the output breaks, the program and values in force then are set again on a
// fresh instance run on one thread, so that a fault of the values themselves is
// not blamed on threading.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/validate/rig/audio_rig.h"
#include "host/validate/checks/checks.h"
#include "host/validate/rig/parameter_values.h"

namespace {

constexpr auto kDuration = std::chrono::seconds(3);
constexpr int kBlockLength = 128;

// Program changes are rarer than parameter changes in a session, and heavier.
constexpr int kParameterCallsPerProgramChange = 8;

enum class ParameterCall { Set, Read, ReadDisplay, Count };

// Changes remembered for making them again on one thread; beyond this many, only
// the values in force at the fault are set again (a bound on the memory taken).
constexpr std::size_t kMostChangesReplayed = 1 << 20;
// Blocks processed on one thread once the values in force are set again.
constexpr int kReplayBlocks = 1000;

/// The program the second thread chose last and the values it set last, each
/// parameter once, in the order they were last set.
struct ValuesInForce {
    std::optional<int> program;
    std::vector<ParameterValue> values;

    void set(ParameterValue value) {
        std::erase_if(values, [&](const ParameterValue& v) { return v.index == value.index; });
        values.push_back(value);
    }
};

/// One change and the number of blocks processed before it was made.
struct TimedChange {
    long block = 0;
    std::optional<int> program;
    ParameterValue parameter;
};

/// Written by the second thread; copied by the audio thread when the output breaks.
struct ChangeRecord {
    std::mutex lock;
    ValuesInForce inForce;
    std::vector<TimedChange> changes;
    bool complete = true;  // every change is in `changes`
    const std::atomic<long>* blocks = nullptr;

    void choose(int program) {
        const std::lock_guard held(lock);
        inForce.program = program;
        remember({blocks->load(std::memory_order_relaxed), program, {}});
    }
    void set(ParameterValue value) {
        const std::lock_guard held(lock);
        inForce.set(value);
        remember({blocks->load(std::memory_order_relaxed), std::nullopt, value});
    }
    void remember(const TimedChange& change) {
        if (changes.size() < kMostChangesReplayed) {
            changes.push_back(change);
        } else {
            complete = false;
        }
    }
    ValuesInForce snapshot() {
        const std::lock_guard held(lock);
        return inForce;
    }
};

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
                    std::atomic<long>& changes, ChangeRecord& record) {
    SeededRandom random(seed, "threads: control");
    const int params = instance.parameterCount();
    const int programs = instance.programCount();
    if (params == 0 && programs == 0) return;
    while (!stop.load(std::memory_order_relaxed)) {
        {
            const auto held = gate.enter();
            if (programs > 0 && (params == 0 || random.between(0, kParameterCallsPerProgramChange) == 0)) {
                const auto program = static_cast<int>(random.between(0, programs - 1));
                instance.selectProgram(program);
                record.choose(program);
            } else {
                const auto param = static_cast<int>(random.between(0, params - 1));
                switch (static_cast<ParameterCall>(random.between(0, static_cast<int>(ParameterCall::Count) - 1))) {
                    case ParameterCall::Set:
                        setParameterFraction(instance, param, random.unit());
                        record.set({param, instance.parameter(param)});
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

std::string valuesText(const Plugin& instance, const ValuesInForce& inForce) {
    std::string text = inForce.program ? "program " + std::to_string(*inForce.program) + " chosen last" : "";
    if (!inForce.values.empty()) text += (text.empty() ? "" : "; ") + parameterValuesText(instance, inForce.values);
    return text.empty() ? "no changes yet" : text;
}

void apply(Plugin& instance, const TimedChange& change) {
    if (change.program) {
        instance.selectProgram(*change.program);
    } else {
        instance.setParameter(change.parameter.index, change.parameter.value);
    }
}

/// Makes the same changes between the same blocks on a fresh instance, on one
/// thread, up to the block that broke; whether the output breaks there too.
bool breaksReplayed(const CheckContext& context, const std::vector<TimedChange>& changes, long faultBlock,
                    const AudioBuffer& input) {
    auto instance = startInstance(context, {kReferenceRate, kBlockLength, std::nullopt});
    AudioBuffer output = outputBufferFor(*instance, kBlockLength);
    const auto processBlock = [&] {
        AudioBuffer source = input;
        processSpan(*instance, source, output, 0, kBlockLength);
        return firstUnusable(output).has_value();
    };
    auto next = changes.begin();
    for (long block = 0; block + 1 < faultBlock; ++block) {
        for (; next != changes.end() && next->block <= block; ++next) apply(*instance, *next);
        if (processBlock()) return true;
    }
    // The changes made while the broken block was processed met it at some point
    // in between: each is tried with a block of its own.
    for (; next != changes.end(); ++next) {
        apply(*instance, *next);
        if (processBlock()) return true;
    }
    return processBlock();
}

/// Sets the program and values in force on a fresh instance and processes on one
/// thread; whether the output breaks there too.
bool breaksWithValuesInForce(const CheckContext& context, const ValuesInForce& inForce, const AudioBuffer& input) {
    auto instance = startInstance(context, {kReferenceRate, kBlockLength, std::nullopt});
    if (inForce.program) instance->selectProgram(*inForce.program);
    for (const ParameterValue& value : inForce.values) instance->setParameter(value.index, value.value);
    AudioBuffer output = outputBufferFor(*instance, kBlockLength);
    for (int block = 0; block < kReplayBlocks; ++block) {
        AudioBuffer source = input;
        processSpan(*instance, source, output, 0, kBlockLength);
        if (firstUnusable(output)) return true;
    }
    return false;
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
    std::atomic<long> blocksDone{0};
    ChangeRecord record;
    record.blocks = &blocksDone;
    std::thread control(changeRandomly, std::ref(*instance), context.seed, std::ref(gate), std::cref(stop),
                        std::ref(changes), std::ref(record));
    long blocks = 0;
    std::optional<ValuesInForce> atFault;
    long faultBlock = 0;
    std::string fault;
    const auto end = std::chrono::steady_clock::now() + kDuration;
    while (std::chrono::steady_clock::now() < end) {
        source = input;  // what the plug-in gets must not depend on what it did to the last block
        {
            const auto held = gate.enter();
            processSpan(*instance, source, output, 0, kBlockLength);
        }
        ++blocks;
        blocksDone.store(blocks, std::memory_order_relaxed);
        if (auto bad = firstUnusable(output)) {
            atFault = record.snapshot();
            faultBlock = blocks;
            fault = "unusable output in block " + std::to_string(blocks) + " at " +
                    std::to_string(static_cast<long>(kReferenceRate)) + " Hz while a second thread made changes, " +
                    describeUnusable(output, *bad);
            break;
        }
    }
    stop.store(true, std::memory_order_relaxed);
    control.join();
    if (atFault) {
        const std::string values = " (in force: " + valuesText(*instance, *atFault) + ")";
        // Changes made during a process call are replayed before the next block:
        // on one thread that is as close as they come.
        std::erase_if(record.changes, [&](const TimedChange& change) { return change.block >= faultBlock; });
        context.step("the same values again on one thread");
        std::string oneThread;
        if (breaksWithValuesInForce(context, *atFault, input)) {
            oneThread = "the values in force break the output on one thread too";
        } else if (record.complete) {
            context.step("the same changes between the same blocks again on one thread");
            if (breaksReplayed(context, record.changes, faultBlock, input)) {
                oneThread = "the same changes between the same blocks break the output on one thread too";
            }
        }
        if (!oneThread.empty()) {
            findings.fail(fault + values + "; " + oneThread + ": a fault of these in-range values, not of threading");
        } else {
            findings.fail(fault + values + "; the same " + (record.complete ? "changes" : "values") +
                          " on one thread keep the output finite");
        }
    }

    return findings.result(std::to_string(kDuration.count()) + " s: " + std::to_string(blocks) + " blocks of " +
                           std::to_string(kBlockLength) + " frames while a second thread made " +
                           std::to_string(changes.load()) + " parameter and program changes and reads " + when +
                           "; output finite");
}
