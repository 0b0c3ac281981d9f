// Zero, negative and in-place calls: a call with no frames (or, in VST 2.4, a
// negative count, as a host with a bug sends) must change nothing, and processing
// with the input and output in the same buffers must give what separate buffers
// give. LV2 adds what its hosts are allowed to do: activate before connecting any
// port, and leave optional ports unconnected.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "host/validate/rig/audio_rig.h"
#include "host/validate/checks/checks.h"
#include "host/validate/checks/checks_lv2.h"

namespace {

constexpr std::size_t kSignalFrames = 8192;
constexpr int kBlockLength = 256;
constexpr int kVstEmptyCounts[] = {0, -1};
// LV2's run takes an unsigned count: a negative one cannot be said.
constexpr int kLv2EmptyCounts[] = {0};
// Written into the output before an empty call; any change to it is a write.
constexpr float kUntouched = -1234.5f;

/// Renders like `render`, with calls of 0 and -1 frames before every block; counts
/// the empty calls that wrote into the output.
AudioBuffer renderWithEmptyCalls(Plugin& instance, std::span<const int> emptyCounts, const AudioBuffer& input,
                                 int& writingCalls) {
    AudioBuffer source = input;
    AudioBuffer output = outputBufferFor(instance, input.frames());
    for (std::size_t position = 0; position < input.frames(); position += kBlockLength) {
        const auto length = static_cast<int>(std::min<std::size_t>(kBlockLength, input.frames() - position));
        for (int count : emptyCounts) {
            for (int c = 0; c < output.channels(); ++c) {
                std::fill_n(output.channel(c).begin() + static_cast<std::ptrdiff_t>(position), length, kUntouched);
            }
            processSpan(instance, source, output, position, count);
            bool wrote = false;
            for (int c = 0; c < output.channels(); ++c) {
                const auto begin = output.channel(c).begin() + static_cast<std::ptrdiff_t>(position);
                wrote = wrote || std::any_of(begin, begin + length, [](float x) { return x != kUntouched; });
            }
            if (wrote) ++writingCalls;
        }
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
        std::vector<float*> pointers = buffers.pointersAt(position);
        instance.processOnBuffers(pointers.data(), pointers.data(), length);
    }
    AudioBuffer output = outputBufferFor(instance, input.frames());
    for (int c = 0; c < output.channels(); ++c) output.channel(c) = buffers.channel(c);
    return output;
}

}  // namespace

CheckResult checkOddCalls(const CheckContext& context) {
    Findings findings;
    SeededRandom random(context.seed, "odd-calls");

    context.step("reference with separate buffers");
    auto reference = startInstance(context);
    AudioBuffer input = inputBufferFor(*reference, kSignalFrames);
    fillTestSignal(input, random);
    const AudioBuffer expected = render(*reference, input, {kBlockLength});
    reference.reset();

    const bool lv2 = context.format == PluginFormat::Lv2;
    const std::span<const int> emptyCounts = lv2 ? std::span<const int>(kLv2EmptyCounts) : kVstEmptyCounts;
    const std::string empty = lv2 ? "calls of 0 frames" : "calls of 0 and -1 frames";
    context.step(empty);
    int writingCalls = 0;
    const AudioBuffer withEmpty = renderWithEmptyCalls(*startInstance(context), emptyCounts, input, writingCalls);
    if (writingCalls > 0) {
        findings.fail(std::to_string(writingCalls) + (lv2 ? " calls of 0 frames" : " calls of 0 or -1 frames") +
                      " wrote into the output");
    } else {
        judgeSameOutput(findings, empty + " change the output that follows", expected, withEmpty);
    }

    std::string tried = empty + " change neither output nor what follows; ";
    context.step("in-place processing");
    auto inPlaceInstance = startInstance(context);
    if (inPlaceInstance->worksInPlace()) {
        const AudioBuffer inPlace = renderInPlace(*inPlaceInstance, input);
        judgeSameOutput(findings, "in-place processing differs from separate buffers", expected, inPlace);
        tried += "in-place processing matches separate buffers bit for bit";
    } else {
        findings.note("in place not tried: the plug-in declares lv2:inPlaceBroken");
        tried += "in place not tried (lv2:inPlaceBroken)";
    }
    inPlaceInstance.reset();
    if (lv2) {
        tried += "; " + lv2OddCalls(findings, context, input, expected, kBlockLength) +
                 "; no LV2 meaning: negative frame counts (run takes an unsigned count)";
    }
    return findings.result(tried);
}
