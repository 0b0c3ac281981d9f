// Rates and blocks: every common host rate, block lengths from one frame to many
// times the announced size; the output must be finite and must not depend on how
// the host cuts the stream into blocks.
#include <array>
#include <string>
#include <vector>

#include "host/validate/rig/audio_rig.h"
#include "host/validate/checks/checks.h"

namespace {

constexpr std::array kHostRates = {8000.0f, 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f, 384000.0f};
constexpr std::array kBlockLengths = {1, 2, 3, 7, 32, 64, 511, 512, 4096};
constexpr int kShortBlock = 64;  // half of the random lengths are at most this
constexpr int kRandomLengthCount = 64;
// Three calls of the longest block and a part of one.
constexpr std::size_t kSignalFrames = 3 * kLongestBlock + 1000;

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

}  // namespace

CheckResult checkRatesAndBlocks(const CheckContext& context) {
    Findings findings;
    SeededRandom random(context.seed, "rates-blocks");
    const std::vector<BlockPattern> patterns = blockPatterns(random);
    const std::vector<int> announced = {kAnnouncedBlockSize};

    for (float rate : kHostRates) {
        const std::string at = " at " + rateName(rate);
        const InstanceSetup setup{rate, kAnnouncedBlockSize, std::nullopt};
        context.step("reference in " + std::to_string(kAnnouncedBlockSize) + "-frame blocks" + at);
        auto first = startInstance(context, setup);
        AudioBuffer input = inputBufferFor(*first, kSignalFrames);
        fillTestSignal(input, random);
        const AudioBuffer reference = render(*first, input, announced);
        first.reset();
        if (auto bad = firstNonFinite(reference)) {
            findings.fail("non-finite output for finite input" + at + ", " + describePosition(*bad));
            continue;
        }
        context.step("second reference" + at);
        const AudioBuffer again = render(*startInstance(context, setup), input, announced);
        const bool reproducible = !firstDifference(reference, again);
        if (!reproducible) {
            findings.warn("two new instances give different output for the same input" + at +
                          "; block splits not compared");
        }

        for (const BlockPattern& pattern : patterns) {
            context.step(pattern.name + at);
            const AudioBuffer output = render(*startInstance(context, setup), input, pattern.lengths);
            if (auto bad = firstNonFinite(output)) {
                findings.fail("non-finite output for finite input" + at + " in " + pattern.name + ", " +
                              describePosition(*bad));
            } else if (reproducible) {
                judgeSameOutput(
                    findings,
                    pattern.name + at + " differ from " + std::to_string(kAnnouncedBlockSize) + "-frame blocks",
                    reference, output);
            }
        }
    }
    return findings.result(std::to_string(kHostRates.size()) + " rates from " + rateName(kHostRates.front()) + " to " +
                           rateName(kHostRates.back()) + " x " + std::to_string(patterns.size() + 1) +
                           " block patterns (1 to " + std::to_string(kLongestBlock) + " frames, " +
                           std::to_string(kAnnouncedBlockSize) +
                           " announced): output finite and identical bit for bit");
}
