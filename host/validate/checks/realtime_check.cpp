// Real-time safety: the process call runs on the audio thread against a deadline.
// The heap can take a lock or go to the system at any call, so a plug-in must not
// allocate or free there, not even on the first call after switching on.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "host/validate/rig/audio_rig.h"
#include "host/validate/checks/checks.h"
#include "host/validate/rig/heap_watch.h"
#include "host/validate/checks/program_choice.h"
#include "host/validate/report/report_text.h"

namespace {

constexpr std::array kBlockLengths = {1, 7, 64, 333, kAnnouncedBlockSize};
constexpr int kCallsPerLength = 4;

struct HeapFindings {
    long calls = 0;
    long heapCalls = 0;
    long callsWithHeap = 0;
    std::string first;
};

}  // namespace

CheckResult checkRealTime(const CheckContext& context) {
    Findings findings;
    if (!heapWatchAvailable()) {
        findings.warn("not checked: this build's sanitizer owns the allocator");
        return findings.result("");
    }
    SeededRandom random(context.seed, "realtime");
    const std::vector<ProgramChoice> programs = programsToTry(context);
    // The state a plug-in starts in is a mode of its own: many allocate on their
    // first call there and nowhere else, and choosing a program hides it.
    std::vector<ProgramChoice> states = programs;
    std::string statesText = programsText(programs);
    if (programs.front().index) {
        states.insert(states.begin(), startUpChoice());
        statesText = states.front().label + " and " + statesText;
    }
    HeapFindings heap;
    std::string unusable;  // the first output no host can play, described
    for (const ProgramChoice& program : states) {
        context.step("starting an instance, " + program.label);
        auto instance = startInstance(context, {kReferenceRate, kAnnouncedBlockSize, program.index});
        AudioBuffer input = inputBufferFor(*instance, kAnnouncedBlockSize);
        fillTestSignal(input, random);
        AudioBuffer output = outputBufferFor(*instance, kAnnouncedBlockSize);
        std::vector<float*> inputs = input.pointersAt(0);
        std::vector<float*> outputs = output.pointersAt(0);
        bool first = true;
        for (int length : kBlockLengths) {
            for (int call = 0; call < kCallsPerLength; ++call) {
                // Automation between blocks, as hosts send it; not watched. The
                // first call runs in the state as chosen, untouched.
                if (!std::exchange(first, false) && instance->parameterCount() > 0) {
                    const auto index = static_cast<int>(random.between(0, instance->parameterCount() - 1));
                    const float fraction = random.unit();
                    context.step("setting parameter " + std::to_string(index) + " to " +
                                 fixedNumber(100.0 * fraction, 0) + "% of its range, " + program.label);
                    setParameterFraction(*instance, index, fraction);
                }
                context.step("a process call of " + counted(length, "frame") + ", " + program.label);
                startWatchingHeap();
                instance->processOnBuffers(inputs.data(), outputs.data(), length);
                const long heapCalls = stopWatchingHeap();
                // Frames beyond this call hold what earlier calls wrote, checked then.
                if (const auto bad = firstUnusable(output); bad && unusable.empty()) {
                    unusable = program.label + ", a call of " + std::to_string(length) + " frames, " +
                               describeUnusable(output, *bad);
                }
                ++heap.calls;
                if (heapCalls > 0 && heap.callsWithHeap++ == 0) {
                    heap.first = program.label + ", a call of " + counted(length, "frame");
                }
                heap.heapCalls += heapCalls;
            }
        }
    }
    if (!unusable.empty()) findings.fail("unusable output for finite input, " + unusable);
    if (heap.heapCalls > 0) {
        findings.fail(std::to_string(heap.heapCalls) + " heap calls in " + std::to_string(heap.callsWithHeap) + " of " +
                      std::to_string(heap.calls) + " process calls, the first in " + heap.first);
    }
    return findings.result("no heap call in " + counted(heap.calls, "process call") + ", " + statesText +
                           ", blocks of " + std::to_string(kBlockLengths.front()) + " to " +
                           std::to_string(kBlockLengths.back()) + " frames");
}
