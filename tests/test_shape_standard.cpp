// The Standard shaper, called directly on a zeroed ShaperState.
#include "tests/test_shape_support.h"

using namespace shapetest;

namespace {

void runStandard(ShaperState& st, const Params& p, Block& b) { runShaper(kShaperStandard, st, p, b); }

// Edge 1 and rateFactor 1 make the mode a hard clipper from a zeroed state: both
// stages take the target exactly, so the output is fixed by hand-derived values.
struct ClipCase {
    float x;
    float drive;
    float bias;
    float master;
    float expected;
};

const ClipCase kClipCases[] = {
    // Worked example: 10 * 0.5 > 1, so the target is 1 / 0.5 = 2 and y = 1 -> 0.99f.
    {0.5f, 10.0f, 0.0f, 1.0f, kLimit},
    // The same with master 0.5: y = 0.5 * (0.5 * 2) = 0.5.
    {0.5f, 10.0f, 0.0f, 0.5f, 0.5f},
    // Below full scale the target is the drive: 0.25 * 2 = 0.5.
    {0.25f, 2.0f, 0.5f, 1.0f, 0.5f},
    // Negative samples get drive * (1 - bias) = 1: -0.25 stays -0.25.
    {-0.25f, 2.0f, 0.5f, 1.0f, -0.25f},
    // Negative with a lowered drive that still clips: 5 * 0.5 > 1 -> -(0.5 * 0.5 * 2).
    {-0.5f, 10.0f, 0.5f, 0.5f, -0.5f},
    // A product of exactly 1 stays at the drive: 0.25 * 4 = 1 -> y = 1 -> 0.99f.
    {0.25f, 4.0f, 0.0f, 1.0f, kLimit},
    // Master above 0.99: the level itself is limited.
    {0.5f, 10.0f, 0.0f, 2.0f, kLimit},
    {-0.5f, 10.0f, 0.0f, 2.0f, -kLimit},
    // Bias 1: the target on negative samples is 0, the output -0.0.
    {-0.5f, 10.0f, 1.0f, 1.0f, -0.0f},
    // Signed zeros keep their sign.
    {0.0f, 10.0f, 0.0f, 1.0f, 0.0f},
    {-0.0f, 10.0f, 0.0f, 1.0f, -0.0f},
    // A small sample below the clip point: 0.0625 * 8 = 0.5.
    {0.0625f, 8.0f, 0.0f, 1.0f, 0.5f},
    {-0.0625f, 8.0f, 0.25f, 1.0f, -0.375f},
};

TEST(ShapeStandard, EdgeOneIsAHardClipperFromTheFirstSample) {
    for (const ClipCase& c : kClipCases) {
        SCOPED_TRACE(::testing::Message() << "x " << c.x << " drive " << c.drive << " bias " << c.bias << " master "
                                          << c.master);
        ShaperState st{};
        Block b = constantBlock(c.x, c.x);
        runStandard(st, Params{c.drive, c.bias, c.master, 1.0f, 1.0f}, b);
        for (int i = 0; i < 16; ++i) {
            EXPECT_TRUE(sameBits(b.left[i], c.expected)) << "left " << i;
            EXPECT_TRUE(sameBits(b.right[i], c.expected)) << "right " << i;
        }
    }
}

TEST(ShapeStandard, WorkedExampleEdgeHalfFadesIn) {
    // After resume, constant 0.5, drive 10, edge 0.5: gainCoeff 0.25, target 2.
    ShaperState st{};
    Block b = constantBlock(0.5f, 0.5f);
    runStandard(st, Params{10.0f, 0.0f, 1.0f, 0.5f, 1.0f}, b);
    EXPECT_TRUE(sameBits(b.left[0], 0.0625f));  // 0.5 * 0.25 * 0.25 * 2

    // The rest step by step: stages climb toward 2, y = 0.5 * stage2.
    double s1 = 0.0;
    double s2 = 0.0;
    float previous = 0.0f;
    for (int i = 0; i < 16; ++i) {
        refTwoPoles(s1, s2, 0.25, 2.0);
        const double y = 0.5 * (1.0 * s2);
        const float expected = y > 0.9900000095367432 ? kLimit : static_cast<float>(y);
        EXPECT_TRUE(sameBits(b.left[i], expected)) << i;
        EXPECT_TRUE(sameBits(b.right[i], expected)) << i;
        EXPECT_GT(b.left[i], previous) << i;
        previous = b.left[i];
    }
    EXPECT_TRUE(sameBits(st.doubles[0], s1));
    EXPECT_TRUE(sameBits(st.doubles[2], s2));
}

TEST(ShapeStandard, GainCoeffIsEdgeSquaredTimesRateFactor) {
    // gainCoeff = edge * edge * rateFactor at double precision: one sample of +0.0
    // from zero moves stage 1 to gainCoeff * drive exactly (drive 1).
    const float edges[] = {0.01f, 0.3f, 0.7f, 1.0f};
    const float rates[] = {1.0f, 0.459375f, 0.2296875f};
    for (float edge : edges) {
        for (float rate : rates) {
            ShaperState st{};
            Block b = constantBlock(0.0f, 0.0f);
            runStandard(st, Params{1.0f, 0.0f, 1.0f, edge, rate}, b);
            const double k = static_cast<double>(edge) * static_cast<double>(edge) * static_cast<double>(rate);
            double s1 = 0.0;
            double s2 = 0.0;
            for (int i = 0; i < 16; ++i) {
                refTwoPoles(s1, s2, k, 1.0);
            }
            EXPECT_TRUE(sameBits(st.doubles[0], s1)) << edge << " " << rate;
            EXPECT_TRUE(sameBits(st.doubles[2], s2)) << edge << " " << rate;
        }
    }
}

TEST(ShapeStandard, SilencePullsTheStagesTowardTheDriveAndTheLimitCapsTheFirstLoudSamples) {
    ShaperState st{};
    const Params p{10.0f, 0.5f, 1.0f, 0.25f, 1.0f};
    for (int frame = 0; frame < 40; ++frame) {
        Block b = constantBlock(0.0f, -0.0f);
        runStandard(st, p, b);
        for (int i = 0; i < 16; ++i) {
            ASSERT_TRUE(sameBits(b.left[i], 0.0f));
            ASSERT_TRUE(sameBits(b.right[i], -0.0f));
        }
    }
    // +0.0 pulls toward drive, -0.0 toward drive * (1 - bias).
    EXPECT_NEAR(st.doubles[0], 10.0, 1e-6);
    EXPECT_NEAR(st.doubles[2], 10.0, 1e-6);
    EXPECT_NEAR(st.doubles[1], 5.0, 1e-6);
    EXPECT_NEAR(st.doubles[3], 5.0, 1e-6);
    // Loud samples meet the high gain: 0.5 * ~10 -> 0.99f; -0.5 * ~5 -> -0.99f.
    Block b = constantBlock(0.5f, -0.5f);
    runStandard(st, p, b);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(sameBits(b.left[i], kLimit)) << i;
        EXPECT_TRUE(sameBits(b.right[i], -kLimit)) << i;
    }
}

TEST(ShapeStandard, OutputNeverExceedsTheLimitWhileTheStagesAreNotNegative) {
    ShaperState st{};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> drive(1.0f, 1001.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int frame = 0; frame < 2000; ++frame) {
        const Params p{drive(rng), unit(rng), 4.0f * unit(rng), 0.01f + 0.99f * unit(rng), 1.0f};
        Block b = signalBlock(frame, 3.0f, 50.0f, 11);
        runStandard(st, p, b);
        for (int i = 0; i < 16; ++i) {
            ASSERT_LE(std::fabs(b.left[i]), kLimit);
            ASSERT_LE(std::fabs(b.right[i]), kLimit);
        }
    }
}

TEST(ShapeStandard, NaNDoesNotReachTheStagesAndTheChannelRecovers) {
    const Params p{10.0f, 0.5f, 1.0f, 0.5f, 1.0f};
    ShaperState withNaN{};
    ShaperState withZero{};
    Block nanBlock = constantBlock(0.25f, 0.25f);
    Block zeroBlock = nanBlock;
    for (int i = 3; i < 16; i += 4) {
        nanBlock.left[i] = (i == 7) ? -kNaN : kNaN;
        // A zero of the same sign bit has the same target (the full drive or the lowered one).
        zeroBlock.left[i] = (i == 7) ? -0.0f : 0.0f;
    }
    runStandard(withNaN, p, nanBlock);
    runStandard(withZero, p, zeroBlock);
    EXPECT_TRUE(sameState(withNaN, withZero));
    for (int i = 0; i < 16; ++i) {
        if (i % 4 == 3) {
            EXPECT_TRUE(std::isnan(nanBlock.left[i])) << i;
        } else {
            EXPECT_TRUE(sameBits(nanBlock.left[i], zeroBlock.left[i])) << i;
        }
        EXPECT_TRUE(sameBits(nanBlock.right[i], zeroBlock.right[i])) << i;
    }
    Block next = constantBlock(0.25f, 0.25f);
    runStandard(withNaN, p, next);
    for (float v : next.left) {
        EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(ShapeStandard, InfinityPullsTheTargetToZeroAndGivesTheLimit) {
    ShaperState st{};
    st.doubles[0] = st.doubles[2] = 1.0;  // left stages at 1
    st.doubles[1] = st.doubles[3] = 1.0;  // right stages at 1
    Block b = constantBlock(kInf, -kInf);
    runStandard(st, Params{10.0f, 0.0f, 1.0f, 0.5f, 1.0f}, b);
    double s1 = 1.0;
    double s2 = 1.0;
    for (int i = 0; i < 16; ++i) {
        refTwoPoles(s1, s2, 0.25, 0.0);  // target 1 / inf = 0
        EXPECT_TRUE(sameBits(b.left[i], kLimit)) << i;
        EXPECT_TRUE(sameBits(b.right[i], -kLimit)) << i;
    }
    EXPECT_TRUE(sameBits(st.doubles[0], s1));
    EXPECT_TRUE(sameBits(st.doubles[2], s2));
    EXPECT_TRUE(sameBits(st.doubles[3], s2));
    // Finite samples afterwards: the stages climb back, the outputs are finite.
    for (int frame = 0; frame < 8; ++frame) {
        Block next = constantBlock(0.05f, -0.05f);
        runStandard(st, Params{10.0f, 0.0f, 1.0f, 0.5f, 1.0f}, next);
        for (int i = 0; i < 16; ++i) {
            EXPECT_TRUE(std::isfinite(next.left[i]));
            EXPECT_TRUE(std::isfinite(next.right[i]));
        }
    }
    EXPECT_NEAR(st.doubles[2], 10.0, 1e-3);
}

TEST(ShapeStandard, TakesOverNegativeStagesLeftByFrizz) {
    // Frizz leaves -master in both stages after a fall.
    ShaperState st{};
    Block fall = constantBlock(0.5f, 0.5f);
    fall.left[15] = -0.5f;  // level 5 -> -5: a fall on the last left sample
    shapeFrizz(ShaperControls{10.0f, 0.0f, 2.0f, 1.0f, 1.0f}, fall.left.data(), fall.right.data(), st.frizz);
    ASSERT_EQ(st.doubles[0], -2.0);
    ASSERT_EQ(st.doubles[2], -2.0);

    // Standard, without a resume, starts from -2: a positive input gives a negative
    // output that the limit does not catch, until the stages have moved on.
    Block b = constantBlock(0.5f, 0.5f);
    runStandard(st, Params{1.0f, 0.0f, 1.0f, 0.1f, 1.0f}, b);
    EXPECT_LT(b.left[0], -kLimit);
    const double k = static_cast<double>(0.1f) * 0.1f * 1.0f;
    double s1 = -2.0;
    double s2 = -2.0;
    refTwoPoles(s1, s2, k, 1.0);
    EXPECT_TRUE(sameBits(b.left[0], static_cast<float>(0.5 * (1.0 * s2))));
    // The right channel's stages were Frizz's glide values, near master * 0.000001.
    EXPECT_GT(b.right[0], 0.0f);
    // After a while the stages are at the target again and the output is 0.5.
    for (int frame = 0; frame < 200; ++frame) {
        b = constantBlock(0.5f, 0.5f);
        runStandard(st, Params{1.0f, 0.0f, 1.0f, 0.1f, 1.0f}, b);
    }
    EXPECT_NEAR(b.left[15], 0.5f, 1e-6f);
}

TEST(ShapeStandard, LeavesTheOtherPairsAndTheWordsAlone) {
    ShaperState st{};
    for (int i = 0; i < 12; ++i) {
        st.doubles[i] = 100.0 + i;
    }
    for (int i = 0; i < 4; ++i) {
        st.words[i] = 0xA5A50000u + static_cast<uint32_t>(i);
    }
    const ShaperState before = st;
    Block b = signalBlock(0, 1.0f, 30.0f, 3);
    runStandard(st, Params{50.0f, 0.3f, 1.0f, 0.4f, 1.0f}, b);
    for (int i = 4; i < 12; ++i) {
        EXPECT_TRUE(sameBits(st.doubles[i], before.doubles[i])) << i;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(st.words[i], before.words[i]) << i;
    }
}

}  // namespace
