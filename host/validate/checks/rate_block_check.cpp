// Rates and blocks: every common host rate, block lengths from one frame to many
// times the usual, each instance told the longest; the output must be audio a
// host can play and must not depend on how the host cuts the stream into blocks,
// beyond a tolerance nobody hears. A difference that dies away (a start-up ramp
// that follows the first blocks) is a WARN with the time it takes, judged over a
// longer stretch than the first comparison.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/validate/checks/checks.h"
#include "host/validate/rig/audio_rig.h"
#include "host/validate/rig/output_comparison.h"

namespace {

constexpr std::array kHostRates = {8000.0f, 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f, 384000.0f};
constexpr std::array kBlockLengths = {1, 2, 3, 7, 32, 64, 511, 512, 4096};
constexpr int kShortBlock = 64;  // half of the random lengths are at most this
constexpr int kRandomLengthCount = 64;
// Three calls of the longest block and a part of one.
constexpr std::size_t kSignalFrames = 3 * kLongestBlock + 1000;
// Where the first stretch differs, both renders go on this long, in time and in
// frames: start-up ramps die away well within it, whether they are timed in
// seconds (smoothed parameters) or counted in frames (x42's equaliser takes some
// 36,000 at any rate).
constexpr double kConvergenceSeconds = 3.0;
constexpr std::size_t kConvergenceFrames = 65536;

struct BlockPattern {
    std::string name;
    std::vector<int> lengths;
};

std::vector<BlockPattern> blockPatterns(SeededRandom& random) {
    std::vector<BlockPattern> patterns;
    for (int length : kBlockLengths) {
        if (length != kAnnouncedBlockSize) patterns.push_back({std::to_string(length) + "-frame blocks", {length}});
    }
    std::vector<int> mix;
    for (int i = 0; i < kRandomLengthCount; ++i) {
        const bool shortOne = random.between(0, 1) == 0;
        mix.push_back(static_cast<int>(random.between(1, shortOne ? kShortBlock : kLongestBlock)));
    }
    patterns.push_back({"random blocks of 1 to " + std::to_string(kLongestBlock) + " frames", mix});
    return patterns;
}

std::string rateName(float rate) { return std::to_string(static_cast<long>(rate)) + " Hz"; }

/// The test signal at one rate, its first frames those of `start`; random numbers
/// of its own, so that the signals of the other rates stay what they were.
AudioBuffer longerSignal(const CheckContext& context, const AudioBuffer& start, float rate) {
    SeededRandom random(context.seed, "rates-blocks over " + rateName(rate));
    const auto frames =
        std::max({start.frames(), kConvergenceFrames, static_cast<std::size_t>(kConvergenceSeconds * rate)});
    AudioBuffer signal(start.channels(), frames);
    fillTestSignal(signal, random);
    for (int c = 0; c < start.channels(); ++c) {
        std::copy(start.channel(c).begin(), start.channel(c).end(), signal.channel(c).begin());
    }
    return signal;
}

}  // namespace

CheckResult checkRatesAndBlocks(const CheckContext& context) {
    Findings findings;
    SeededRandom random(context.seed, "rates-blocks");
    const std::vector<BlockPattern> patterns = blockPatterns(random);
    const std::vector<int> usual = {kAnnouncedBlockSize};
    const std::string usualName = std::to_string(kAnnouncedBlockSize) + "-frame blocks";

    for (float rate : kHostRates) {
        const std::string at = " at " + rateName(rate);
        const InstanceSetup setup{rate, kAnnouncedBlockSize, std::nullopt, kLongestBlock};
        context.step("reference in " + usualName + at);
        auto first = startInstance(context, setup);
        AudioBuffer input = inputBufferFor(*first, kSignalFrames);
        fillTestSignal(input, random);
        const AudioBuffer reference = render(*first, input, usual);
        first.reset();
        if (auto bad = firstUnusable(reference)) {
            findings.fail("unusable output for finite input" + at + " in " + usualName + ", " +
                          describeUnusable(reference, *bad));
            continue;
        }
        context.step("second reference" + at);
        const AudioBuffer again = render(*startInstance(context, setup), input, usual);
        const bool reproducible = judgeReproducible(findings, reference, again, "block splits" + at + " are");

        // Rendered once per rate, and only when a pattern needs the longer look.
        std::optional<AudioBuffer> longInput;
        std::optional<AudioBuffer> longReference;
        for (const BlockPattern& pattern : patterns) {
            const std::string what = pattern.name + at;
            context.step(what);
            const AudioBuffer output = render(*startInstance(context, setup), input, pattern.lengths);
            if (auto bad = firstUnusable(output)) {
                findings.fail("unusable output for finite input in " + what + ", " + describeUnusable(output, *bad));
                continue;
            }
            if (!reproducible) continue;
            const std::string differ = what + " differ from " + usualName;
            if (compareOutputs(reference, output).withinTolerance()) {
                judgeSameOutput(findings, differ, reference, output, rate);
                continue;
            }
            if (!longReference) {
                longInput = longerSignal(context, input, rate);
                context.step("reference over " + std::to_string(longInput->frames()) + " frames" + at);
                longReference = render(*startInstance(context, setup), *longInput, usual);
                if (auto bad = firstUnusable(*longReference)) {
                    findings.fail("unusable output for finite input" + at + " in " + usualName + ", " +
                                  describeUnusable(*longReference, *bad));
                    break;
                }
            }
            context.step(what + " over " + std::to_string(longInput->frames()) + " frames");
            const AudioBuffer longOutput = render(*startInstance(context, setup), *longInput, pattern.lengths);
            if (auto late = firstUnusable(longOutput)) {
                findings.fail("unusable output for finite input in " + what + ", " +
                              describeUnusable(longOutput, *late));
            } else {
                judgeSameOutput(findings, differ, *longReference, longOutput, rate);
            }
        }
    }
    return findings.result(std::to_string(kHostRates.size()) + " rates from " + rateName(kHostRates.front()) + " to " +
                           rateName(kHostRates.back()) + " x " + std::to_string(patterns.size() + 1) +
                           " block patterns (1 to " + std::to_string(kLongestBlock) + " frames, the longest " +
                           "announced): output usable, and the same within " + differenceToleranceText());
}
