// Zero and in-place calls: a call with no frames must change nothing, and
// processing with the input and output in the same buffers must give what
// separate buffers give. Both are compared with a second new instance first: a
// plug-in whose output is not reproducible (a noise generator) cannot be judged by
// comparison. VST 2.4 calls that no host makes (a negative frame count, processing
// while switched off) are tried each in a process of their own, graded WARN, so
// that a crash in one is named and hides nothing else. LV2 adds what its hosts are
// allowed to do: activate before connecting any port, and leave optional ports
// unconnected.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/validate/checks/checks.h"
#include "host/validate/checks/checks_lv2.h"
#include "host/validate/rig/audio_rig.h"
#include "host/validate/rig/output_comparison.h"
#include "host/validate/rig/separate_run.h"

namespace {

constexpr std::size_t kSignalFrames = 8192;
constexpr int kBlockLength = 256;
// Written into the output before an empty call; any change to it is a write.
constexpr float kUntouched = -1234.5f;

/// Renders like `render`, with a call of `count` frames (0, or negative) before every
/// block, made as it stands; counts the empty calls that wrote into the output.
AudioBuffer renderWithEmptyCalls(const CheckContext& context, Plugin& instance, int count, const AudioBuffer& input,
                                 int& writingCalls) {
    const std::string empty = "a call of " + std::to_string(count) + " frames";
    const std::string after = "the block after " + empty;
    AudioBuffer source = input;
    AudioBuffer output = outputBufferFor(instance, input.frames());
    for (std::size_t position = 0; position < input.frames(); position += kBlockLength) {
        const auto length = static_cast<int>(std::min<std::size_t>(kBlockLength, input.frames() - position));
        for (int c = 0; c < output.channels(); ++c) {
            std::fill_n(output.channel(c).begin() + static_cast<std::ptrdiff_t>(position), length, kUntouched);
        }
        std::vector<float*> inputs = source.pointersAt(position);
        std::vector<float*> outputs = output.pointersAt(position);
        context.step(empty);
        instance.processOnBuffers(inputs.data(), outputs.data(), count);
        context.step(after);
        bool wrote = false;
        for (int c = 0; c < output.channels(); ++c) {
            const auto begin = output.channel(c).begin() + static_cast<std::ptrdiff_t>(position);
            wrote = wrote || std::any_of(begin, begin + length, [](float x) { return x != kUntouched; });
        }
        if (wrote) ++writingCalls;
        processSpan(instance, source, output, position, length);
    }
    return output;
}

/// Renders with every output that has an input of the same number sharing its buffer.
AudioBuffer renderInPlace(Plugin& instance, const AudioBuffer& input) {
    const int shared = std::max(instance.audioInputs(), instance.audioOutputs());
    AudioBuffer buffers(shared, input.frames());
    for (int c = 0; c < input.channels(); ++c) buffers.channel(c) = input.channel(c);
    for (std::size_t position = 0; position < input.frames(); position += kBlockLength) {
        const auto length = static_cast<int>(std::min<std::size_t>(kBlockLength, input.frames() - position));
        processSpan(instance, buffers, buffers, position, length);
    }
    AudioBuffer output = outputBufferFor(instance, input.frames());
    for (int c = 0; c < output.channels(); ++c) output.channel(c) = buffers.channel(c);
    return output;
}

/// A VST 2.4 call no host makes, tried in a process of its own: what it did wrong
/// in words, empty when nothing.
struct UnhostedCall {
    const char* name;
    std::function<std::string(const CheckContext& context)> tryIt;
};

std::string negativeCount(const CheckContext& context, const AudioBuffer& input, const AudioBuffer& expected,
                          bool reproducible) {
    context.step("starting an instance for calls of -1 frames");
    int writingCalls = 0;
    const AudioBuffer output = renderWithEmptyCalls(context, *startInstance(context), -1, input, writingCalls);
    if (writingCalls > 0) return std::to_string(writingCalls) + " of them wrote into the output";
    const OutputDifference difference = compareOutputs(expected, output);
    if (reproducible && !difference.withinTolerance()) {
        return "they change the output that follows (" + describeDifference(expected, output, difference.whereLargest) +
               ")";
    }
    return "";
}

std::string processingWhileOff(const CheckContext& context, const AudioBuffer& input) {
    AudioBuffer source = input;
    std::vector<float*> inputs = source.pointersAt(0);
    context.step("processing before the first resume");
    auto instance = openInstance(context);
    AudioBuffer output = outputBufferFor(*instance, input.frames());
    std::vector<float*> outputs = output.pointersAt(0);
    instance->processOnBuffers(inputs.data(), outputs.data(), kBlockLength);
    context.step("processing after resume");
    instance->activate();
    processSpan(*instance, source, output, 0, kBlockLength);
    context.step("processing after suspend");
    instance->deactivate();
    instance->processOnBuffers(inputs.data(), outputs.data(), kBlockLength);
    context.step("closing after processing while off");
    instance.reset();
    return "";
}

/// Each call in a child of this process, with the steps it names its own.
std::string tryUnhostedCalls(Findings& findings, const CheckContext& context, const std::vector<UnhostedCall>& calls) {
    std::string tried;
    for (const UnhostedCall& call : calls) {
        context.step(std::string("in a process of its own: ") + call.name);
        const auto fault = runSeparately([&](const StepCallback& step) {
            CheckContext own = context;
            own.onStep = step;
            return call.tryIt(own);
        });
        if (fault) findings.warn(std::string(call.name) + ", which no host makes: " + *fault);
        tried += std::string(tried.empty() ? "" : " and ") + call.name;
    }
    return "apart, as no host makes them: " + tried;
}

}  // namespace

CheckResult checkOddCalls(const CheckContext& context) {
    Findings findings;
    SeededRandom random(context.seed, "odd-calls");
    const std::string at = " at " + std::to_string(static_cast<long>(kReferenceRate)) + " Hz in " +
                           std::to_string(kBlockLength) + "-frame blocks";

    context.step("reference with separate buffers");
    auto reference = startInstance(context);
    AudioBuffer input = inputBufferFor(*reference, kSignalFrames);
    fillTestSignal(input, random);
    const AudioBuffer expected = render(*reference, input, {kBlockLength});
    reference.reset();
    if (auto bad = firstUnusable(expected)) {
        findings.fail("unusable output for finite input" + at + ", " + describeUnusable(expected, *bad));
    }
    context.step("second reference on a new instance");
    const AudioBuffer again = render(*startInstance(context), input, {kBlockLength});
    const bool reproducible = judgeReproducible(findings, expected, again, "what odd calls do to it is");

    const bool lv2 = context.format == PluginFormat::Lv2;
    context.step("calls of 0 frames");
    int writingCalls = 0;
    const AudioBuffer withEmpty = renderWithEmptyCalls(context, *startInstance(context), 0, input, writingCalls);
    if (writingCalls > 0) {
        findings.fail(std::to_string(writingCalls) + " calls of 0 frames wrote into the output" + at);
    } else if (reproducible) {
        judgeSameOutput(findings, "calls of 0 frames change the output that follows" + at, expected, withEmpty,
                        kReferenceRate);
    }
    std::string tried = "calls of 0 frames change neither output nor what follows; ";

    context.step("in-place processing");
    auto inPlaceInstance = startInstance(context);
    if (inPlaceInstance->worksInPlace()) {
        const AudioBuffer inPlace = renderInPlace(*inPlaceInstance, input);
        if (reproducible) {
            judgeSameOutput(findings, "in-place processing differs from separate buffers" + at, expected, inPlace,
                            kReferenceRate);
        }
        tried += "in-place processing matches separate buffers";
    } else {
        findings.note("in place not tried: the plug-in declares lv2:inPlaceBroken");
        tried += "in place not tried (lv2:inPlaceBroken)";
    }
    inPlaceInstance.reset();
    if (lv2) {
        tried += "; " + lv2OddCalls(findings, context, input, expected, kBlockLength, reproducible);
        return findings.result(tried + "; no LV2 meaning: negative frame counts (run takes an unsigned count)");
    }
    const std::vector<UnhostedCall> unhosted = {
        {"calls of -1 frames",
         [&](const CheckContext& own) { return negativeCount(own, input, expected, reproducible); }},
        {"processing while switched off (before the first resume, after suspend)",
         [&](const CheckContext& own) { return processingWhileOff(own, input); }},
    };
    return findings.result(tried + "; " + tryUnhostedCalls(findings, context, unhosted));
}
