// The Water shaper, called directly on a zeroed ShaperState.
#include "tests/test_shape_support.h"

using namespace shapetest;

namespace {

void runWater(ShaperState& st, const Params& p, Block& b) { runShaper(kShaperWater, st, p, b); }

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Indices of the left channel's members; the right channel's are one higher.
enum : int { kPeak = 0, kAmplitude = 2, kLength = 4, kPhase = 6, kPeriod1 = 8, kPeriod2 = 10 };
enum : int { kLastSign = 0, kCount = 2 };

int32_t countOf(const ShaperState& st, int channel) { return static_cast<int32_t>(st.words[kCount + channel]); }

// The period stages, phase and sine of a channel whose sign does not change
// (amplitude and length hold), written out independently.
struct SineRef {
    double phase;
    double period1;
    double period2;
    double length;
    double amplitude;

    float next(double periodCoeff, double sineGain, double bias, double master) {
        refTwoPoles(period1, period2, periodCoeff, length);
        phase = phase + kPi / (period2 + 1.0);
        double y = std::sin(phase + std::sin(phase) * bias * 4.0) * amplitude * sineGain;
        if (y > 0.9900000095367432) {
            y = 0.9900000095367432;
        }
        return static_cast<float>(y * master);
    }
};

TEST(ShapeWater, SilenceAfterResumeIsZeroAndNeverASignChange) {
    ShaperState st{};
    double phase = 0.0;
    for (int frame = 0; frame < 3; ++frame) {
        Block b = constantBlock(0.0f, 0.0f);
        runWater(st, Params{40.0f, 0.5f, 1.0f, 0.5f, 1.0f}, b);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(b.left[i], 0.0f);
            EXPECT_EQ(b.right[i], 0.0f);
            phase = phase + kPi / (0.0 + 1.0);  // length and stages 0: pi per sample
        }
    }
    EXPECT_EQ(st.words[kLastSign], 0u);
    EXPECT_EQ(countOf(st, 0), 48);
    EXPECT_EQ(countOf(st, 1), 48);
    EXPECT_EQ(st.doubles[kAmplitude], 0.0);
    EXPECT_TRUE(sameBits(st.doubles[kPhase], phase));
}

TEST(ShapeWater, WorkedExampleFirstNegativeSampleThenPlusZero) {
    // After resume: -0.4 with edge 1 is a sign change: amplitude 0.1, length 1, both
    // stages 1, phase pi / 2, and with bias 0 and drive 0 the output is 0.1 * master.
    for (float master : {1.0f, 0.5f}) {
        ShaperState st{};
        Block b = constantBlock(0.0f, 0.0f);
        b.left[0] = -0.4f;
        runWater(st, Params{0.0f, 0.0f, master, 1.0f, 1.0f}, b);
        const double amp1 = 0.25 * static_cast<double>(0.4f);
        EXPECT_TRUE(sameBits(b.left[0], static_cast<float>(amp1 * master)));
        if (master == 1.0f) {
            EXPECT_TRUE(sameBits(b.left[0], 0.1f));
        }
        // The following +0.0 is a sign change with a peak of 0: three quarters of 0.1.
        const double amp2 = 0.75 * amp1;
        EXPECT_TRUE(sameBits(st.doubles[kAmplitude], amp2));
        EXPECT_EQ(st.doubles[kLength], 1.0);
        EXPECT_EQ(st.doubles[kPeriod1], 1.0);
        EXPECT_EQ(st.doubles[kPeriod2], 1.0);
        EXPECT_EQ(st.words[kLastSign], 0u);
        EXPECT_EQ(countOf(st, 0), 14);
        EXPECT_EQ(st.doubles[kPeak], 0.0);
        // Phase pi / 2 after the first sample, then pi / 2 per sample.
        SineRef ref{kPi / 2.0, 1.0, 1.0, 1.0, amp2};
        for (int i = 1; i < 16; ++i) {
            EXPECT_TRUE(sameBits(b.left[i], ref.next(1.0, 1.0, 0.0, master))) << i;
        }
        EXPECT_TRUE(sameBits(st.doubles[kPhase], ref.phase));
        // The right channel saw only +0.0.
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(b.right[i], 0.0f);
        }
    }
}

TEST(ShapeWater, ZeroesOfOppositeSignAreSignChanges) {
    ShaperState st{};
    Block b;
    for (int i = 0; i < 16; ++i) {
        b.left[i] = (i % 2 == 0) ? 0.0f : -0.0f;   // changes at samples 1 to 15
        b.right[i] = (i % 2 == 0) ? -0.0f : 0.0f;  // changes at samples 0 to 15
    }
    runWater(st, Params{0.0f, 0.0f, 1.0f, 1.0f, 1.0f}, b);
    EXPECT_EQ(countOf(st, 0), 0);
    EXPECT_EQ(countOf(st, 1), 0);
    EXPECT_EQ(st.doubles[kLength], 1.0);
    EXPECT_EQ(st.doubles[kLength + 1], 1.0);
    EXPECT_EQ(st.words[kLastSign], 0x80000000u);
    EXPECT_EQ(st.words[kLastSign + 1], 0u);
}

Block squareBlock(int frame, float peak, int halfPeriod) {
    Block b;
    for (int i = 0; i < 16; ++i) {
        const int n = frame * 16 + i;
        b.left[i] = ((n / halfPeriod) % 2 == 0) ? peak : -peak;
        b.right[i] = b.left[i];
    }
    return b;
}

TEST(ShapeWater, SteadyToneSettlesOnItsHalfPeriod) {
    // Sign changes every 20 samples, edge 1: the stages take 20 at the sign change that
    // measures it, and the phase advances pi / 21 per sample.
    ShaperState st{};
    const Params p{3.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    for (int frame = 0; frame < 14; ++frame) {
        Block b = squareBlock(frame, 0.5f, 20);
        runWater(st, p, b);
    }
    EXPECT_EQ(st.doubles[kLength], 20.0);
    EXPECT_EQ(st.doubles[kPeriod1], 20.0);
    EXPECT_EQ(st.doubles[kPeriod2], 20.0);
    // Frame 14 (samples 224 to 239) holds no sign change: 16 steps of pi / 21.
    const double before = st.doubles[kPhase];
    Block b = squareBlock(14, 0.5f, 20);
    runWater(st, p, b);
    EXPECT_NEAR(st.doubles[kPhase] - before, 16.0 * kPi / 21.0, 1e-12);
    SineRef ref{before, 20.0, 20.0, 20.0, st.doubles[kAmplitude]};
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(sameBits(b.left[i], ref.next(1.0, 4.0, 0.0, 1.0))) << i;
    }
}

TEST(ShapeWater, AmplitudeAfterNSignChanges) {
    // Half-waves that all peak at P, from resume, beginning non-negative: after n sign
    // changes the amplitude is P * (1 - 0.75^n). One half-wave per frame.
    const double peak = static_cast<double>(0.6f);
    ShaperState st{};
    for (int n = 0; n <= 12; ++n) {
        Block b = squareBlock(n, 0.6f, 16);
        runWater(st, Params{0.0f, 0.0f, 1.0f, 1.0f, 1.0f}, b);
        EXPECT_NEAR(st.doubles[kAmplitude], peak * (1.0 - std::pow(0.75, n)), 1e-15) << n;
        // The first sign change counts the samples since resume, itself included.
        EXPECT_EQ(st.doubles[kLength], n == 0 ? 0.0 : (n == 1 ? 17.0 : 16.0)) << n;
    }
}

TEST(ShapeWater, TheFirstSampleOfAHalfWaveCountsTowardTheOneItEnds) {
    ShaperState st{};
    Block b;
    const float samples[16] = {0.125f, 0.125f, 0.125f, 0.125f, 0.125f, -0.75f, -0.125f, -0.125f,
                               -0.125f, -0.125f, -0.125f, 0.0625f, 0.0625f, 0.0625f, 0.0625f, 0.0625f};
    for (int i = 0; i < 16; ++i) {
        b.left[i] = samples[i];
    }
    runWater(st, Params{0.0f, 0.0f, 1.0f, 1.0f, 1.0f}, b);
    // At -0.75 the peak is max(0.125, 0.75): 0.25 * 0.75 = 0.1875. At +0.0625 the peak
    // is that of -0.125 ... and the 0.0625: 0.1875 + 0.25 * (0.125 - 0.1875).
    EXPECT_EQ(st.doubles[kAmplitude], 0.171875);
    EXPECT_EQ(st.doubles[kPeak], 0.0625);  // the four samples after the change
    EXPECT_EQ(st.doubles[kLength], 6.0);
    EXPECT_EQ(countOf(st, 0), 4);
}

TEST(ShapeWater, TheLimitIsOneSided) {
    // Amplitude 0.5, drive 10 (sineGain 11), bias 0, master 1: between -5.5 and 0.99.
    ShaperState st{};
    st.doubles[kAmplitude] = 0.5;
    st.doubles[kLength] = st.doubles[kPeriod1] = st.doubles[kPeriod2] = 41.0;  // pi / 42 per sample
    float lo = 0.0f;
    float hi = 0.0f;
    int limited = 0;
    for (int frame = 0; frame < 6; ++frame) {
        Block b = constantBlock(0.0f, 0.0f);
        runWater(st, Params{10.0f, 0.0f, 1.0f, 1.0f, 1.0f}, b);
        for (float v : b.left) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            limited += bitsOf(v) == kLimitBits ? 1 : 0;
        }
    }
    EXPECT_TRUE(sameBits(hi, kLimit));
    EXPECT_GT(limited, 30);
    EXPECT_GE(lo, -5.5f);
    EXPECT_LT(lo, -5.45f);
}

TEST(ShapeWater, PeriodStagesMoveByEdgeSquared) {
    // Edge 0.01: the stages move by 0.0001 of the gap per sample.
    ShaperState st{};
    Block b = constantBlock(-0.4f, -0.4f);
    runWater(st, Params{0.0f, 0.0f, 1.0f, 0.01f, 1.0f}, b);
    const double k = static_cast<double>(0.01f) * static_cast<double>(0.01f);
    double s1 = 0.0;
    double s2 = 0.0;
    for (int i = 0; i < 16; ++i) {
        refTwoPoles(s1, s2, k, 1.0);  // the sign change at sample 0 measured length 1
    }
    EXPECT_TRUE(sameBits(st.doubles[kPeriod1], s1));
    EXPECT_TRUE(sameBits(st.doubles[kPeriod2], s2));
}

TEST(ShapeWater, BiasModulatesThePhaseAndSineGainIsSingle) {
    // drive 0.3: sineGain = single(1.3), not the double 1.3000000119...
    const float sineGain = static_cast<float>(static_cast<double>(0.3f) + 1.0);
    ASSERT_NE(static_cast<double>(sineGain), static_cast<double>(0.3f) + 1.0);
    for (float bias : {0.0f, 0.35f, 1.0f}) {
        ShaperState st{};
        st.doubles[kAmplitude] = 0.3;
        st.doubles[kLength] = st.doubles[kPeriod1] = st.doubles[kPeriod2] = 9.0;  // pi / 10 per sample
        SineRef ref{0.0, 9.0, 9.0, 9.0, 0.3};
        SineRef withDoubleGain = ref;
        int differs = 0;
        for (int frame = 0; frame < 4; ++frame) {
            Block b = constantBlock(0.0f, 0.0f);
            runWater(st, Params{0.3f, bias, 0.7f, 0.5f, 1.0f}, b);
            for (int i = 0; i < 16; ++i) {
                ASSERT_TRUE(sameBits(b.left[i], ref.next(0.25, sineGain, bias, 0.7f))) << bias << " " << i;
                // A double sineGain would be caught: at least one output differs.
                const float wrong = withDoubleGain.next(0.25, static_cast<double>(0.3f) + 1.0, bias, 0.7f);
                differs += bitsOf(wrong) != bitsOf(b.left[i]) ? 1 : 0;
            }
        }
        EXPECT_GT(differs, 0) << bias;
    }
}

TEST(ShapeWater, ThePhaseIsWrappedOnlyAtSignChangesAndOnlyOnce) {
    ShaperState st{};
    st.doubles[kPhase] = 20.0;
    st.doubles[kPhase + 1] = 20.0;
    Block b = constantBlock(-0.5f, 0.5f);  // left: a sign change at sample 0; right: none
    runWater(st, Params{0.0f, 0.0f, 1.0f, 1.0f, 1.0f}, b);
    double left = 20.0 - kTwoPi;  // 13.7...: lowered once, not below 2 pi
    left = left + kPi / 2.0;      // length 1, stages 1
    double right = 20.0;
    for (int i = 1; i < 16; ++i) {
        left = left + kPi / 2.0;
    }
    for (int i = 0; i < 16; ++i) {
        right = right + kPi / 1.0;  // no sign change: length and stages stay 0
    }
    EXPECT_TRUE(sameBits(st.doubles[kPhase], left));
    EXPECT_TRUE(sameBits(st.doubles[kPhase + 1], right));
    EXPECT_GT(st.doubles[kPhase + 1], kTwoPi);
}

TEST(ShapeWater, NonFiniteMagnitudesLeaveThePeakAndTheChannelRecovers) {
    // NaN and infinite magnitudes do not enter the peak: one bad sample must not
    // make the amplitude infinite, and then NaN, for good.
    ShaperState st{};
    Block b;
    const float samples[16] = {0.5f, 0.5f, kInf, kInf, kNaN, kNaN, 0.25f, 0.25f,
                               -0.25f, -kInf, -kNaN, -0.25f, -0.25f, -0.25f, -0.25f, -0.25f};
    for (int i = 0; i < 16; ++i) {
        b.left[i] = samples[i];
        b.right[i] = (i % 3 == 0) ? kInf : 0.3f;
    }
    runWater(st, Params{5.0f, 0.2f, 1.0f, 0.8f, 1.0f}, b);
    EXPECT_EQ(st.doubles[kAmplitude], 0.125);  // the sign change at sample 8 saw the peak 0.5
    EXPECT_EQ(st.doubles[kPeak], 0.25);
    EXPECT_EQ(st.doubles[kPeak + 1], static_cast<double>(0.3f));
    for (int frame = 0; frame < 10; ++frame) {
        for (int i = 0; i < 16; ++i) {
            ASSERT_TRUE(std::isfinite(b.left[i])) << frame << " " << i;
            ASSERT_TRUE(std::isfinite(b.right[i])) << frame << " " << i;
        }
        for (int i = 0; i < 12; ++i) {
            ASSERT_TRUE(std::isfinite(st.doubles[i])) << i;
        }
        b = signalBlock(frame, 0.5f, 37.0f, 2);
        runWater(st, Params{5.0f, 0.2f, 1.0f, 0.8f, 1.0f}, b);
    }
}

TEST(ShapeWater, TheCountSaturatesAndEntersTheLengthAsItIs) {
    ShaperState st{};
    st.words[kCount] = 0x7FFFFFFFu;      // at the limit
    st.words[kCount + 1] = 0x7FFFFFF5u;  // 10 below it
    Block b = constantBlock(0.5f, 0.5f);
    runWater(st, Params{0.0f, 0.0f, 1.0f, 1.0f, 1.0f}, b);
    EXPECT_EQ(countOf(st, 0), 2147483647);
    EXPECT_EQ(countOf(st, 1), 2147483647);
    b = constantBlock(-0.5f, -0.5f);
    runWater(st, Params{0.0f, 0.0f, 1.0f, 1.0f, 1.0f}, b);
    EXPECT_EQ(st.doubles[kLength], 2147483647.0);
    EXPECT_EQ(st.doubles[kLength + 1], 2147483647.0);
    EXPECT_EQ(countOf(st, 0), 15);
}

TEST(ShapeWater, TakesOverTubesWordsANegativeCountGivesLengthZero) {
    // Tube leaves a latch flag (1) in word pair 0 and a sign bit in word pair 1: the
    // flag makes the first sample a sign change whatever its sign, and the sign bit
    // reads as the count -2147483648.
    ShaperState st{};
    st.words[0] = 1u;
    st.words[1] = 1u;
    st.words[2] = 0x80000000u;
    st.words[3] = 0u;
    st.doubles[kAmplitude] = st.doubles[kAmplitude + 1] = 0.5;  // Tube's ceiling, say
    Block b = constantBlock(0.5f, 0.5f);
    runWater(st, Params{0.0f, 0.0f, 1.0f, 1.0f, 1.0f}, b);
    EXPECT_EQ(st.words[0], 0u);
    EXPECT_EQ(st.words[1], 0u);
    EXPECT_EQ(st.doubles[kLength], 0.0);      // max(-2147483647, 0)
    EXPECT_EQ(st.doubles[kLength + 1], 1.0);  // the count 0 + 1
    EXPECT_EQ(countOf(st, 0), 15);
    EXPECT_EQ(st.doubles[kAmplitude], 0.5);  // 0.5 + 0.25 * (0.5 - 0.5)
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(std::isfinite(b.left[i]));
    }
}

TEST(ShapeWater, TakesOverFromTubeWithoutAResume) {
    ShaperState st{};
    for (int frame = 0; frame < 8; ++frame) {
        Block b = signalBlock(frame, 0.8f, 29.0f, 12);
        runShaper(kShaperTube, st, Params{0.3f, 0.5f, 1.0f, 0.2f, 1.0f}, b);
    }
    for (int frame = 0; frame < 40; ++frame) {
        Block b = signalBlock(frame, 0.8f, 29.0f, 13);
        runWater(st, Params{20.0f, 0.5f, 0.8f, 0.6f, 1.0f}, b);
        for (int i = 0; i < 16; ++i) {
            ASSERT_TRUE(std::isfinite(b.left[i]));
            ASSERT_LE(b.left[i], static_cast<float>(0.9900000095367432 * 0.8f));
        }
        ASSERT_GE(st.doubles[kPeriod2], 0.0);
        ASSERT_GE(st.doubles[kPeriod2 + 1], 0.0);
    }
}

TEST(ShapeWater, ASilentChannelNextToALoudOneStaysSilent) {
    ShaperState st{};
    for (int frame = 0; frame < 30; ++frame) {
        Block b = signalBlock(frame, 0.9f, 31.0f, 17);
        b.left.fill(0.0f);
        runWater(st, Params{50.0f, 0.4f, 1.0f, 0.5f, 1.0f}, b);
        for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(b.left[i], 0.0f) << frame << " " << i;
        }
    }
    EXPECT_EQ(st.doubles[kAmplitude], 0.0);
    EXPECT_EQ(st.words[kLastSign], 0u);
    EXPECT_GT(st.doubles[kAmplitude + 1], 0.1);
}

TEST(ShapeWater, SilenceAfterSignalGoesOnAsASteadySine) {
    ShaperState st{};
    const Params p{4.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    for (int frame = 0; frame < 20; ++frame) {
        Block b = squareBlock(frame, 0.2f, 24);
        runWater(st, p, b);
    }
    // Silence that keeps the last sign: amplitude and speed hold.
    const float lastSign = (st.words[kLastSign] != 0) ? -0.0f : 0.0f;
    const ShaperState before = st;
    SineRef ref{st.doubles[kPhase], st.doubles[kPeriod1], st.doubles[kPeriod2], st.doubles[kLength],
                st.doubles[kAmplitude]};
    float hi = 0.0f;
    for (int frame = 0; frame < 10; ++frame) {
        Block b = constantBlock(lastSign, lastSign);
        runWater(st, p, b);
        for (int i = 0; i < 16; ++i) {
            ASSERT_TRUE(sameBits(b.left[i], ref.next(1.0, 5.0, 0.0, 1.0))) << frame << " " << i;
            hi = std::max(hi, b.left[i]);
        }
    }
    EXPECT_EQ(st.doubles[kAmplitude], before.doubles[kAmplitude]);
    EXPECT_EQ(st.doubles[kPeriod2], 24.0);
    EXPECT_GT(hi, 0.5f);
}

}  // namespace
