// The eight factory programs through the whole effect, as a host drives it: each one
// on a test signal, with the channels independent, every block length giving the same
// bits, finite output, and mode changes with and without a resume.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dsp/shaper_state.h"
#include "effect_fixture.h"
#include "tests/support/same_bits.h"

namespace {

constexpr int kFrames = 6000;
constexpr float kNoShaperType = -1.0f;  // a Type far below 0 selects no shaper
const float kTypeValues[] = {0.0f, 0.25f, 0.5f, 0.75f};  // Standard, Tube, Frizz, Water

// Tones, noise, a silent gap, a burst above full scale and a slow fade: left and
// right differ so that a crossed channel would show.
StereoBuffer testSignal(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    const double twoPi = 6.283185307179586;
    StereoBuffer b(kFrames);
    for (int t = 0; t < kFrames; ++t) {
        const double s = t / 44100.0;
        double left = 0.6 * std::sin(twoPi * 220.0 * s) + 0.3 * std::sin(twoPi * 3100.0 * s);
        double right = 0.45 * std::sin(twoPi * 330.0 * s + 1.0) + 0.2 * std::sin(twoPi * 57.0 * s);
        if (t >= 2000 && t < 2600) {
            left = 0.0;
            right *= 0.01;
        } else if (t >= 2600 && t < 3000) {
            left *= 2.0;
            right *= 2.5;
        } else if (t >= 4500) {
            const double fade = 1.0 - (t - 4500) / 1500.0;
            left *= fade;
            right *= fade * fade;
        }
        b.left[t] = static_cast<float>(left) + (t >= 2000 && t < 2600 ? 0.0f : noise(rng));
        b.right[t] = static_cast<float>(right) + noise(rng);
    }
    return b;
}

size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) {
            return i;
        }
    }
    return a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
}

struct ProgramCase {
    VstInt32 program;
    float sampleRate;
};

std::unique_ptr<Brontel> effectOn(const ProgramCase& c) {
    auto effect = makeEffect();
    effect->setSampleRate(c.sampleRate);
    effect->setProgram(c.program);
    effect->resume();
    return effect;
}

class FactoryProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(FactoryProgram, GivesFiniteOutputThatIsNotSilent) {
    auto effect = effectOn(GetParam());
    const StereoBuffer output = renderInBlocks(*effect, testSignal(1), {512});
    double energyLeft = 0.0;
    double energyRight = 0.0;
    for (int t = 0; t < kFrames; ++t) {
        ASSERT_TRUE(std::isfinite(output.left[t])) << "frame " << t;
        ASSERT_TRUE(std::isfinite(output.right[t])) << "frame " << t;
        energyLeft += static_cast<double>(output.left[t]) * output.left[t];
        energyRight += static_cast<double>(output.right[t]) * output.right[t];
    }
    EXPECT_GT(energyLeft, 1.0);
    EXPECT_GT(energyRight, 1.0);
}

TEST_P(FactoryProgram, ItsShaperChangesTheSignal) {
    auto shaped = effectOn(GetParam());
    auto linear = effectOn(GetParam());
    linear->setParameter(kParamType, kNoShaperType);
    const StereoBuffer input = testSignal(2);
    const StereoBuffer a = renderInBlocks(*shaped, input, {512});
    const StereoBuffer b = renderInBlocks(*linear, input, {512});
    EXPECT_LT(firstDifference(a.left, b.left), a.left.size());
    EXPECT_LT(firstDifference(a.right, b.right), a.right.size());
}

TEST_P(FactoryProgram, EveryBlockLengthGivesTheSameBits) {
    const StereoBuffer input = testSignal(3);
    auto whole = effectOn(GetParam());
    const StereoBuffer expected = renderInBlocks(*whole, input, {kFrames});
    const std::vector<std::vector<int>> splits = {{1}, {7}, {64}, {512}, {1, 7, 64, 3, 512, 33, 100, 2}};
    for (const std::vector<int>& lengths : splits) {
        auto split = effectOn(GetParam());
        const StereoBuffer actual = renderInBlocks(*split, input, lengths);
        EXPECT_EQ(firstDifference(expected.left, actual.left), expected.left.size()) << "first length " << lengths[0];
        EXPECT_EQ(firstDifference(expected.right, actual.right), expected.right.size())
            << "first length " << lengths[0];
    }
}

TEST_P(FactoryProgram, LeftAndRightAreIndependent) {
    const StereoBuffer input = testSignal(4);
    const StereoBuffer other = testSignal(5);
    StereoBuffer newRight = input;  // the same left, another right
    newRight.right = other.left;
    StereoBuffer newLeft = input;  // another left, the same right
    newLeft.left = other.right;

    auto base = effectOn(GetParam());
    auto rightChanged = effectOn(GetParam());
    auto leftChanged = effectOn(GetParam());
    const StereoBuffer a = renderInBlocks(*base, input, {512});
    const StereoBuffer b = renderInBlocks(*rightChanged, newRight, {512});
    const StereoBuffer c = renderInBlocks(*leftChanged, newLeft, {512});
    EXPECT_TRUE(bitIdentical(a.left, b.left));
    EXPECT_FALSE(bitIdentical(a.right, b.right));
    EXPECT_TRUE(bitIdentical(a.right, c.right));
    EXPECT_FALSE(bitIdentical(a.left, c.left));
}

TEST_P(FactoryProgram, TheSameSignalOnBothChannelsGivesTheSameOutput) {
    StereoBuffer input = testSignal(6);
    input.right = input.left;
    auto effect = effectOn(GetParam());
    const StereoBuffer output = renderInBlocks(*effect, input, {64});
    EXPECT_TRUE(bitIdentical(output.left, output.right));
}

std::vector<ProgramCase> allPrograms() {
    std::vector<ProgramCase> cases;
    for (float rate : {44100.0f, 96000.0f}) {
        for (VstInt32 p = 0; p < kNumPrograms; ++p) {
            cases.push_back(ProgramCase{p, rate});
        }
    }
    return cases;
}

std::string programName(const ::testing::TestParamInfo<ProgramCase>& info) {
    static const char* const kNames[] = {"MildSaturation", "FullDrive", "PoweredAttack", "HardRock",
                                         "SmokyTube",      "Tingly",    "YetAnotherDrive", "BuggyOne"};
    return std::string(kNames[info.param.program]) + "_" + std::to_string(static_cast<int>(info.param.sampleRate));
}

INSTANTIATE_TEST_SUITE_P(EightPrograms, FactoryProgram, ::testing::ValuesIn(allPrograms()), programName);

// ---- Mode changes through the effect ----

// Runs `input` with the Type `before`, then switches to `after`, optionally resumes,
// and returns what `probe` gives. The smoothers see the same frames either way.
StereoBuffer switchAndProbe(float before, float after, bool resume, const StereoBuffer& input,
                            const StereoBuffer& probe) {
    auto effect = makeEffect();
    effect->setParameter(kParamType, before);
    renderInBlocks(*effect, input, {256});
    effect->setParameter(kParamType, after);
    if (resume) {
        effect->resume();
    }
    return renderInBlocks(*effect, probe, {256});
}

TEST(ModeChange, AResumeBetweenGivesTheZeroStart) {
    const StereoBuffer input = testSignal(7);
    const StereoBuffer probe = testSignal(8);
    for (float before : kTypeValues) {
        for (float after : kTypeValues) {
            const StereoBuffer handed = switchAndProbe(before, after, true, input, probe);
            const StereoBuffer same = switchAndProbe(after, after, true, input, probe);
            EXPECT_TRUE(bitIdentical(handed.left, same.left)) << before << " -> " << after;
            EXPECT_TRUE(bitIdentical(handed.right, same.right)) << before << " -> " << after;
        }
    }
}

TEST(ModeChange, WithoutAResumeTheNewModeTakesOverTheStateAndStaysFinite) {
    const StereoBuffer input = testSignal(9);
    const StereoBuffer probe = testSignal(10);
    for (float before : kTypeValues) {
        for (float after : kTypeValues) {
            if (before == after) {
                continue;
            }
            const StereoBuffer handed = switchAndProbe(before, after, false, input, probe);
            const StereoBuffer stayed = switchAndProbe(after, after, false, input, probe);
            for (int t = 0; t < kFrames; ++t) {
                ASSERT_TRUE(std::isfinite(handed.left[t])) << before << " -> " << after << " frame " << t;
                ASSERT_TRUE(std::isfinite(handed.right[t])) << before << " -> " << after << " frame " << t;
            }
            // Past frame 32 the decimator no longer sees the old mode's samples: what
            // differs from a run that stayed in the new mode comes from ShaperState.
            // Standard, Tube and Water carry what the old mode left for a while; Frizz
            // overwrites its stages at the first pulse and its level at every sample.
            for (int channel = 0; channel < 2; ++channel) {
                const std::vector<float>& h = channel == 0 ? handed.left : handed.right;
                const std::vector<float>& s = channel == 0 ? stayed.left : stayed.right;
                const std::vector<float> a(h.begin() + 40, h.end());
                const std::vector<float> b(s.begin() + 40, s.end());
                if (after == kTypeValues[kShaperFrizz]) {
                    EXPECT_TRUE(bitIdentical(a, b)) << before << " -> " << after << " channel " << channel;
                } else {
                    EXPECT_EQ(firstDifference(a, b), 0u) << before << " -> " << after << " channel " << channel;
                }
            }
        }
    }
}

TEST(ModeChange, NaNInTheInputPassesAndEveryModeRecovers) {
    for (float type : kTypeValues) {
        auto effect = makeEffect();
        effect->setParameter(kParamType, type);
        effect->resume();
        StereoBuffer input = testSignal(11);
        input.left[1000] = std::numeric_limits<float>::quiet_NaN();
        input.right[1500] = std::numeric_limits<float>::infinity();
        input.left[1700] = -std::numeric_limits<float>::infinity();
        const StereoBuffer output = renderInBlocks(*effect, input, {512});
        // Long after the bad samples (the chain spans 32 frames, the shapers' stages
        // recover), the output is finite again.
        for (int t = 2500; t < kFrames; ++t) {
            ASSERT_TRUE(std::isfinite(output.left[t])) << type << " frame " << t;
            ASSERT_TRUE(std::isfinite(output.right[t])) << type << " frame " << t;
        }
    }
}

}  // namespace
