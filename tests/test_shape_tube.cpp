// The Tube shaper, called directly on a zeroed ShaperState.
#include "tests/test_shape_support.h"

using namespace shapetest;

namespace {

void runTube(ShaperState& st, const Params& p, Block& b) { runShaper(kShaperTube, st, p, b); }

// The mode's constants, by their exact values.
const double kCeilingCoeffAtRate1 = static_cast<float>(0.008);  // single(1 * 0.008)
const double kTop = 0.949999988079071;                          // 0.95f
const double kMagOffset = 9.999999974752427e-07;                // 0.000001f

// Reference for a channel whose curve value stays above the ceiling (so the capped
// value is the ceiling) and whose sign does not change: the sink, cap, gain and
// limit steps, edge 1, rateFactor 1. The ceiling stages and the gain stages carry over.
struct LatchedRef {
    double c1;
    double c2;
    double g1 = 0.0;
    double g2 = 0.0;

    float next(double a, double master) {
        refTwoPoles(c1, c2, kCeilingCoeffAtRate1, 0.001);
        const double ratio = c2 / (a + kMagOffset);
        refTwoPoles(g1, g2, 1.0, ratio);
        const double y = a * (master * g2);
        return y > 0.9900000095367432 ? kLimit : static_cast<float>(y);
    }
};

const Params kWorked{0.5f, 0.0f, 1.0f, 1.0f, 1.0f};  // drive 0.5, bias 0, master 1, edge 1, rateFactor 1

TEST(ShapeTube, WorkedExamplePositiveHalfLatchesAtTheFirstSampleAndSinks) {
    ShaperState st{};
    Block b = constantBlock(0.5f, 0.5f);
    runTube(st, kWorked, b);
    LatchedRef ref{kTop, kTop};  // latching sets both stages to 0.95f, then they sink
    for (int i = 0; i < 16; ++i) {
        const float expected = ref.next(0.5, 1.0);
        EXPECT_TRUE(sameBits(b.left[i], expected)) << i;
        EXPECT_TRUE(sameBits(b.right[i], expected)) << i;
        EXPECT_LT(b.left[i], 0.95f) << i;
        if (i > 0) {
            EXPECT_LT(b.left[i], b.left[i - 1]) << i;
        }
    }
    EXPECT_EQ(st.words[0], 1u);  // latched
    EXPECT_EQ(st.words[2], 0u);  // sign bit of +0.5
    EXPECT_TRUE(sameBits(st.doubles[2], ref.c2));
}

TEST(ShapeTube, WorkedExampleNegativeHalfIsCappedAtTheTopFirstThenSinks) {
    ShaperState pos{};
    Block positive = constantBlock(0.5f, 0.5f);
    runTube(pos, kWorked, positive);

    ShaperState st{};
    Block b = constantBlock(-0.5f, -0.5f);
    runTube(st, kWorked, b);
    // First sample: it latches, then the sign change (from the zeroed 0) releases;
    // the capped value is 0.95f.
    const float first = static_cast<float>(0.5 * (1.0 * (kTop / (0.5 + kMagOffset))));
    EXPECT_TRUE(sameBits(b.left[0], -first));
    EXPECT_TRUE(sameBits(b.right[0], -first));
    // Then the same sinking series as +0.5, one sample later, negated.
    for (int i = 1; i < 16; ++i) {
        EXPECT_TRUE(sameBits(b.left[i], -positive.left[i - 1])) << i;
    }
    EXPECT_EQ(st.words[2], 0x80000000u);
    EXPECT_EQ(st.words[0], 1u);
}

TEST(ShapeTube, WorkedExampleQuietPositiveIsSilentAndQuietNegativeIsNot) {
    // +0.1: the curve value (about 0.58) never latches and nothing sets the ceiling.
    ShaperState st{};
    for (int frame = 0; frame < 4; ++frame) {
        Block b = constantBlock(0.1f, 0.1f);
        runTube(st, kWorked, b);
        for (int i = 0; i < 16; ++i) {
            ASSERT_TRUE(sameBits(b.left[i], 0.0f)) << frame << " " << i;
        }
    }
    // -0.1: the first sample is a sign change, which sets the ceiling: about -0.58.
    const double scale = 1.2 / 0.7;
    const double floor = std::pow(1e-4, 0.5);
    const double curve = (std::pow(scale * 0.1 + 1e-4, 0.5) - floor) / (std::pow(0.5001, 0.5) - floor);
    const double expected = -curve * 0.1 / (0.1 + 1e-6);
    EXPECT_NEAR(expected, -0.58, 0.01);
    ShaperState neg{};
    Block b = constantBlock(-0.1f, -0.1f);
    runTube(neg, kWorked, b);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(b.left[i], expected, 2e-6) << i;
        EXPECT_TRUE(sameBits(b.left[i], b.left[0])) << i;
    }
}

TEST(ShapeTube, ConstantLoudInputStaysLatchedAndSinksTowardTheFloor) {
    ShaperState st{};
    float previous = 1.0f;
    Block b;
    for (int frame = 0; frame < 400; ++frame) {
        b = constantBlock(0.5f, 0.5f);
        runTube(st, kWorked, b);
        ASSERT_LE(b.left[15], previous);
        previous = b.left[15];
    }
    EXPECT_EQ(st.words[0], 1u);
    // 0.001 * master * a / (a + 0.000001): just under 0.001.
    EXPECT_NEAR(b.left[15], 0.001 * 0.5 / (0.5 + kMagOffset), 1e-9);
    EXPECT_LT(b.left[15], 0.001f);
}

TEST(ShapeTube, NewHalfWaveLatchesAtItsSecondSampleNeverItsFirst) {
    // Latched and sunk on a positive half-wave, then a loud negative half-wave: its
    // first sample is capped at 0.95f, not at the sunk ceiling.
    ShaperState st{};
    Block b = constantBlock(0.5f, 0.5f);
    runTube(st, kWorked, b);
    b = constantBlock(0.5f, 0.5f);
    for (int i = 8; i < 16; ++i) {
        b.left[i] = -0.5f;
    }
    runTube(st, kWorked, b);
    const double ratioTop = kTop / (0.5 + kMagOffset);
    // Edge 1: the gain stages take the new ratio; the previous ratio is within a factor 2.
    EXPECT_TRUE(sameBits(b.left[8], static_cast<float>(-(0.5 * (1.0 * ratioTop)))));
    LatchedRef ref{kTop, kTop, ratioTop, ratioTop};
    for (int i = 9; i < 16; ++i) {
        EXPECT_TRUE(sameBits(b.left[i], -ref.next(0.5, 1.0))) << i;
    }
}

TEST(ShapeTube, DriveOneIsAStraightCurveAndBiasHasNoEffect) {
    // curveValue = a, posScale = curveNorm = 1, negScaleDelta = 0 for every bias.
    // Alternating signs: every sample is a sign change, so the ceiling is 0.95f and the
    // settled output is master * a * a / (a + 0.000001).
    const float biases[] = {0.0f, 0.3f, 0.7f, 1.0f};
    const float magnitudes[] = {0.5f, 0.25f, 0.125f, 0.75f};
    for (float bias : biases) {
        for (float a : magnitudes) {
            ShaperState st{};
            Block b;
            for (int i = 0; i < 16; ++i) {
                b.left[i] = (i % 2 == 0) ? -a : a;
                b.right[i] = b.left[i];
            }
            runTube(st, Params{1.0f, bias, 0.8f, 1.0f, 1.0f}, b);
            const float m = static_cast<float>(static_cast<double>(a) *
                                               (static_cast<double>(0.8f) * (a / (static_cast<double>(a) + kMagOffset))));
            for (int i = 0; i < 16; ++i) {
                EXPECT_TRUE(sameBits(b.left[i], (i % 2 == 0) ? -m : m)) << bias << " " << a << " " << i;
            }
        }
    }
}

TEST(ShapeTube, BiasOneGivesNegativeSamplesTheScaleOne) {
    const float drives[] = {0.15f, 0.3f, 0.5f, 0.8f};
    for (float drive : drives) {
        const double d = drive;
        const double floor = std::pow(1e-4, d);
        const double norm = 1.0 / (std::pow(d + 1e-4, d) - floor);
        const double a = 0.2 * d;  // below the latch threshold with scale 1
        const double curve = (std::pow(1.0 * a + 1e-4, d) - floor) * norm;
        ASSERT_LT(curve, 0.95);
        ShaperState st{};
        Block b = constantBlock(static_cast<float>(-a), static_cast<float>(-a));
        runTube(st, Params{drive, 1.0f, 1.0f, 1.0f, 1.0f}, b);
        EXPECT_NEAR(b.left[15], -curve * a / (a + 1e-6), 2e-6) << drive;
    }
}

// The curve value with the per-call values held at the mode's precision (single,
// single, single, single, single-derived sum).
double curveRef(double a, bool negative, float drive, float bias) {
    const double d = drive;
    const double b = bias;
    const float curveFloor = static_cast<float>(std::pow(static_cast<double>(0.0001f), d));
    const float curveNorm =
        static_cast<float>(1.0 / (std::pow(d + static_cast<double>(0.0001f), d) - static_cast<double>(curveFloor)));
    const double quotient = static_cast<double>(1.2f) / (d + static_cast<double>(0.2f));
    const float posScale = static_cast<float>(quotient);
    const float negScaleDelta =
        static_cast<float>(static_cast<double>(1.2f) / (b + d * (1.0 - b) + static_cast<double>(0.2f)) - quotient);
    const double scale =
        negative ? static_cast<double>(posScale) + static_cast<double>(negScaleDelta) : static_cast<double>(posScale);
    return (std::pow(scale * a + static_cast<double>(0.0001f), d) - static_cast<double>(curveFloor)) *
           static_cast<double>(curveNorm);
}

TEST(ShapeTube, CurveValuesBelowTheCeilingAreExact) {
    // Below the latch threshold, with the ceiling set (by a sign change) and edge 1,
    // the output is single(a * (master * curveValue / (a + 0.000001f))) exactly.
    const float drives[] = {0.15f, 0.2373f, 0.5f, 0.61f, 0.85f, 1.0f};
    const float biases[] = {0.0f, 0.37f, 1.0f};
    // Fractions of the magnitude where the positive curve reaches 1; the tiny ones make
    // the offsets 0.0001f and 0.000001f (not their double values) visible.
    const double fractions[] = {1e-9, 7e-8, 3e-6, 0.01, 0.05, 0.13, 0.29, 0.41, 0.6};
    int checked = 0;
    for (float drive : drives) {
        for (float bias : biases) {
            for (double fraction : fractions) {
                const float a = static_cast<float>(fraction * drive * (drive + 0.2) / 1.2);
                const double neg = curveRef(a, true, drive, bias);
                const double pos = curveRef(a, false, drive, bias);
                if (!(neg < 0.95 && pos < 0.95)) {
                    continue;  // would latch
                }
                ShaperState st{};
                Block b = constantBlock(a, -a);
                b.left[0] = -a;  // sets the left ceiling; sample 1 is a sign change again
                const float master = 0.83f;
                runTube(st, Params{drive, bias, master, 1.0f, 1.0f}, b);
                const double ad = a;
                const float outPos = static_cast<float>(ad * (static_cast<double>(master) * (pos / (ad + kMagOffset))));
                const float outNeg = static_cast<float>(ad * (static_cast<double>(master) * (neg / (ad + kMagOffset))));
                for (int i = 0; i < 16; ++i) {
                    ASSERT_TRUE(sameBits(b.right[i], -outNeg)) << drive << " " << bias << " " << a << " " << i;
                    if (i >= 2) {
                        ASSERT_TRUE(sameBits(b.left[i], outPos)) << drive << " " << bias << " " << a << " " << i;
                    }
                }
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 100);
}

TEST(ShapeTube, CurveFloorRoundedUpLetsAZeroSampleSetTheCeiling) {
    // For drive 0.15f single(pow(0.0001f, drive)) lies above the power, so a zero
    // sample's curve value is negative and the release below the ceiling sets it; for 0.5 it does not.
    const double f15 = std::pow(static_cast<double>(0.0001f), static_cast<double>(0.15f));
    ASSERT_GT(static_cast<double>(static_cast<float>(f15)), f15);
    const double f50 = std::pow(static_cast<double>(0.0001f), 0.5);
    ASSERT_LE(static_cast<double>(static_cast<float>(f50)), f50);

    for (float drive : {0.15f, 0.5f}) {
        ShaperState st{};
        Block b = constantBlock(0.01f, 0.01f);
        b.left[0] = 0.0f;
        runTube(st, Params{drive, 0.0f, 1.0f, 1.0f, 1.0f}, b);
        if (drive == 0.15f) {
            // The zero sample's gain is a tiny negative ratio: its output is -0.0.
            EXPECT_TRUE(sameBits(b.left[0], -0.0f));
            EXPECT_GT(b.left[1], 0.5f);  // the ceiling is set: the curve value passes
            EXPECT_TRUE(sameBits(b.right[1], 0.0f));  // right had no zero sample: silent
        } else {
            EXPECT_TRUE(sameBits(b.left[0], 0.0f));
            EXPECT_TRUE(sameBits(b.left[1], 0.0f));
        }
    }
}

TEST(ShapeTube, ZeroSamplesGiveZerosWithTheSignFlippedByANegativeGain) {
    struct Case {
        double gain;
        float x;
        float expected;
    };
    const Case cases[] = {{1.0, 0.0f, 0.0f}, {1.0, -0.0f, -0.0f}, {-1.0, 0.0f, -0.0f}, {-1.0, -0.0f, 0.0f},
                          {1000.0, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        ShaperState st{};
        st.doubles[4] = st.doubles[6] = c.gain;
        st.doubles[0] = st.doubles[2] = kTop;
        Block b = constantBlock(c.x, c.x);
        runTube(st, Params{0.5f, 0.0f, 1.0f, 0.01f, 1.0f}, b);
        for (int i = 0; i < 16; ++i) {
            EXPECT_TRUE(sameBits(b.left[i], c.expected)) << c.gain << " " << c.x << " " << i;
        }
    }
}

TEST(ShapeTube, SmallEdgeMeetsTheQuietPassagesHighGainWithTheExactLimit) {
    ShaperState st{};
    const Params p{0.15f, 0.0f, 1.0f, 0.1f, 1.0f};
    for (int frame = 0; frame < 200; ++frame) {
        Block b = constantBlock(-1e-4f, -1e-4f);
        runTube(st, p, b);
    }
    EXPECT_GT(st.doubles[6], 1000.0);  // the small-signal gain, in the thousands
    Block b = constantBlock(-0.5f, 0.5f);
    runTube(st, p, b);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(bitsOf(b.left[i]), 0x80000000u | kLimitBits) << i;
        EXPECT_EQ(bitsOf(b.right[i]), kLimitBits) << i;
    }
}

TEST(ShapeTube, PerCallValuesAreRoundedToSingle) {
    // ceilingCoeff = single(rateFactor * 0.008): the sinking series at rateFactor 0.5
    // uses single(0.004), not the double 0.004.
    ShaperState st{};
    Block b = constantBlock(0.5f, 0.5f);
    runTube(st, Params{0.5f, 0.0f, 1.0f, 1.0f, 0.5f}, b);
    const double k = static_cast<float>(0.5 * 0.008);
    ASSERT_NE(k, 0.004);
    double c1 = kTop;
    double c2 = kTop;
    double g1 = 0.0;
    double g2 = 0.0;
    const double gk = 1.0 * 1.0 * 0.5;  // curveGainCoeff = edge * edge * rateFactor
    for (int i = 0; i < 16; ++i) {
        refTwoPoles(c1, c2, k, 0.001);
        refTwoPoles(g1, g2, gk, c2 / (0.5 + kMagOffset));
        EXPECT_TRUE(sameBits(b.left[i], static_cast<float>(0.5 * (1.0 * g2)))) << i;
    }
    EXPECT_TRUE(sameBits(st.doubles[0], c1));
    EXPECT_TRUE(sameBits(st.doubles[2], c2));
}

TEST(ShapeTube, NaNLeavesTheGainStagesAndTheChannelRecovers) {
    // A NaN ratio leaves the gain stages alone, so the NaN does not stay in them.
    ShaperState st{};
    const Params p{0.5f, 0.2f, 1.0f, 0.5f, 1.0f};
    Block b = constantBlock(-0.3f, 0.3f);
    runTube(st, p, b);
    const ShaperState before = st;
    Block nanBlock = constantBlock(kNaN, -kNaN);
    runTube(st, p, nanBlock);
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(std::isnan(nanBlock.left[i]));
        EXPECT_TRUE(std::isnan(nanBlock.right[i]));
    }
    for (int i = 4; i < 8; ++i) {
        EXPECT_TRUE(sameBits(st.doubles[i], before.doubles[i])) << i;
    }
    // A single NaN inside a block, then finite samples: finite outputs again.
    Block mixed = constantBlock(-0.3f, 0.3f);
    mixed.left[5] = kNaN;
    mixed.right[9] = -kNaN;
    runTube(st, p, mixed);
    for (int i = 0; i < 16; ++i) {
        if (i != 5) {
            EXPECT_TRUE(std::isfinite(mixed.left[i])) << i;
        }
        if (i != 9) {
            EXPECT_TRUE(std::isfinite(mixed.right[i])) << i;
        }
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(std::isfinite(st.doubles[i])) << i;
    }
}

TEST(ShapeTube, InfinityPullsTheGainTowardZeroAndGivesTheLimit) {
    ShaperState st{};
    st.doubles[0] = st.doubles[1] = st.doubles[2] = st.doubles[3] = kTop;
    st.doubles[4] = st.doubles[5] = st.doubles[6] = st.doubles[7] = 1.0;
    Block b = constantBlock(kInf, -kInf);
    runTube(st, Params{0.5f, 0.0f, 1.0f, 0.5f, 1.0f}, b);
    double g1 = 1.0;
    double g2 = 1.0;
    for (int i = 0; i < 16; ++i) {
        refTwoPoles(g1, g2, 0.25, 0.0);  // ratio = ceiling / inf = 0
        EXPECT_TRUE(sameBits(b.left[i], kLimit)) << i;
        EXPECT_TRUE(sameBits(b.right[i], -kLimit)) << i;
    }
    EXPECT_TRUE(sameBits(st.doubles[6], g2));
    EXPECT_TRUE(sameBits(st.doubles[7], g2));
    EXPECT_EQ(st.words[0], 1u);  // an infinite curve value latches
    Block next = constantBlock(0.2f, -0.2f);
    runTube(st, Params{0.5f, 0.0f, 1.0f, 0.5f, 1.0f}, next);
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(std::isfinite(next.left[i]));
        EXPECT_TRUE(std::isfinite(next.right[i]));
    }
}

TEST(ShapeTube, TakesOverAnyNonzeroLatchWordAsLatched) {
    // A ceiling left at 0.5 by another mode and word pair 0 nonzero (as Frizz leaves a
    // level): the loud sample does not latch anew, the ceiling sinks from 0.5.
    ShaperState st{};
    st.doubles[0] = st.doubles[2] = 0.5;
    st.words[0] = 3;
    Block b = constantBlock(0.5f, 0.5f);
    runTube(st, kWorked, b);
    LatchedRef fromLeft{0.5, 0.5};
    LatchedRef fromTop{kTop, kTop};  // the right channel's word was 0: it latches afresh
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(sameBits(b.left[i], fromLeft.next(0.5, 1.0))) << i;
        EXPECT_TRUE(sameBits(b.right[i], fromTop.next(0.5, 1.0))) << i;
    }
    EXPECT_EQ(st.words[0], 3u);  // never rewritten: no latch, no release
}

TEST(ShapeTube, TakesOverWordPairOneAsASignBit) {
    // Water leaves a sign bit 0x80000000 in word 2: a positive first sample is a sign
    // change, which releases the latch it has just set and caps at 0.95f.
    ShaperState st{};
    st.words[2] = 0x80000000u;
    Block b = constantBlock(0.5f, 0.5f);
    runTube(st, kWorked, b);
    const double ratioTop = kTop / (0.5 + kMagOffset);
    EXPECT_TRUE(sameBits(b.left[0], static_cast<float>(0.5 * (1.0 * ratioTop))));
    LatchedRef right{kTop, kTop};
    EXPECT_TRUE(sameBits(b.right[0], right.next(0.5, 1.0)));
}

TEST(ShapeTube, TakesOverFromWaterAndMatchesTheZeroStartFromTheSecondSample) {
    // Water runs on a square wave, then Tube takes its state without a resume. The
    // first sample is a sign change (the count in word pair 1 is no sign bit), which
    // resets the ceiling; with edge 1 the gains take the ratio, exactly from the
    // second sample on. A zeroed state (a resume) gives the zero start.
    ShaperState st{};
    for (int frame = 0; frame < 10; ++frame) {
        Block sq;
        for (int i = 0; i < 16; ++i) {
            const int n = frame * 16 + i;
            sq.left[i] = ((n / 20) % 2 == 0) ? 0.6f : -0.6f;
            sq.right[i] = ((n / 13) % 2 == 0) ? 0.3f : -0.3f;
        }
        runShaper(kShaperWater, st, Params{20.0f, 0.3f, 1.0f, 1.0f, 1.0f}, sq);
    }
    ASSERT_NE(st.words[2], 0u);
    ASSERT_NE(st.words[2], 0x80000000u);
    ShaperState fresh{};
    Block handed = constantBlock(-0.1f, -0.1f);
    Block zeroStart = handed;
    runTube(st, kWorked, handed);
    runTube(fresh, kWorked, zeroStart);
    for (int i = 1; i < 16; ++i) {
        EXPECT_TRUE(sameBits(handed.left[i], zeroStart.left[i])) << i;
        EXPECT_TRUE(sameBits(handed.right[i], zeroStart.right[i])) << i;
    }
    EXPECT_NEAR(handed.left[0], zeroStart.left[0], 1e-6f);
}

TEST(ShapeTube, LeavesDoublePairsFourAndFiveAlone) {
    ShaperState st{};
    for (int i = 8; i < 12; ++i) {
        st.doubles[i] = -7.0 * i;
    }
    Block b = signalBlock(3, 1.0f, 40.0f, 5);
    runTube(st, Params{0.3f, 0.4f, 1.0f, 0.6f, 0.8f}, b);
    for (int i = 8; i < 12; ++i) {
        EXPECT_EQ(st.doubles[i], -7.0 * i);
    }
}

}  // namespace

// The drive's values are kept between calls and reused while the drive's bits stay
// the same; a run that keeps them must match one that works them out every call, bit
// for bit, whatever the drives do: hold, change by one ulp, return, or take keys that
// compare equal as values but differ in bits (+0.0 and -0.0) or never compare equal
// (NaNs with different payloads).
TEST(ShapeTube, KeptDriveValuesGiveTheBitsOfFreshOnes) {
    const float oneUlpAbove = std::nextafter(0.5f, 1.0f);
    const float drives[] = {0.5f,  0.5f,  oneUlpAbove,  0.5f,  0.15f, 1.0f, 1.0f,
                            +0.0f, -0.0f, +0.0f,        kNaN,  std::bit_cast<float>(0x7FC00001u),
                            kNaN,  kInf,  0.15f,        0.15f, 0.73f};
    ShaperState keptState{};
    ShaperState freshState{};
    TubeDriveValues kept;
    for (int frame = 0; frame < static_cast<int>(std::size(drives)); ++frame) {
        const Params p{drives[frame], 0.4f, 0.8f, 0.3f, 1.0f};
        Block keptBlock = signalBlock(frame, 0.9f, 23.0f, 5);
        Block freshBlock = keptBlock;
        shapeTube(p, keptBlock.left.data(), keptBlock.right.data(), keptState.tube, kept);
        shapeTube(p, freshBlock.left.data(), freshBlock.right.data(), freshState.tube);
        for (int i = 0; i < 16; ++i) {
            EXPECT_TRUE(sameBits(keptBlock.left[i], freshBlock.left[i])) << "frame " << frame << " sample " << i;
            EXPECT_TRUE(sameBits(keptBlock.right[i], freshBlock.right[i])) << "frame " << frame << " sample " << i;
        }
        EXPECT_TRUE(sameState(keptState, freshState)) << "frame " << frame;
    }
}
