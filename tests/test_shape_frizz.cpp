// The Frizz shaper, called directly on a zeroed ShaperState.
#include "tests/test_shape_support.h"

using namespace shapetest;

namespace {

void runFrizz(ShaperState& st, const Params& p, Block& b) { runShaper(kShaperFrizz, st, p, b); }

constexpr double kGlide = 9.999999974752427e-07;  // 0.000001f
constexpr int32_t kMinLevel = std::numeric_limits<int32_t>::min();

enum class Event { kNone, kRise, kFall };

// The pulse stages of one channel, step by step, written out independently.
struct PulseRef {
    double s1 = 0.0;
    double s2 = 0.0;

    float next(Event e, double master, double k) {
        double target = kGlide;
        if (e == Event::kRise) {
            target = master;
            s1 = s2 = master;
        } else if (e == Event::kFall) {
            target = -master;
            s1 = s2 = -master;
        }
        refTwoPoles(s1, s2, k, target);
        return static_cast<float>(master * s2);
    }
};

TEST(ShapeFrizz, WorkedExamplePulsesAndTheirDecay) {
    // Drive 10, bias 0, master 0.5, edge 0.5, rateFactor 1: levels 3 3 3 4 4 0 0 0 ...
    ShaperState st{};
    Block b = constantBlock(0.0f, 0.0f);
    const float samples[8] = {0.35f, 0.35f, 0.35f, 0.45f, 0.45f, -0.05f, 0.0f, 0.0f};
    for (int i = 0; i < 8; ++i) {
        b.left[i] = samples[i];
    }
    runFrizz(st, Params{10.0f, 0.0f, 0.5f, 0.5f, 1.0f}, b);

    const Event events[8] = {Event::kRise, Event::kNone, Event::kNone, Event::kRise,
                             Event::kNone, Event::kFall, Event::kNone, Event::kNone};
    PulseRef ref;
    for (int i = 0; i < 16; ++i) {
        const float expected = ref.next(i < 8 ? events[i] : Event::kNone, 0.5, 0.25);
        EXPECT_TRUE(sameBits(b.left[i], expected)) << i;
    }
    EXPECT_TRUE(sameBits(b.left[0], 0.25f));   // master * master
    EXPECT_TRUE(sameBits(b.left[3], 0.25f));
    EXPECT_TRUE(sameBits(b.left[5], -0.25f));
    EXPECT_LT(b.left[1], 0.25f);
    EXPECT_GT(b.left[2], 0.0f);
    EXPECT_LT(b.left[2], b.left[1]);
    EXPECT_GT(b.left[6], -0.25f);
    EXPECT_EQ(static_cast<int32_t>(st.words[0]), 0);
    EXPECT_TRUE(sameBits(st.doubles[0], ref.s1));
    EXPECT_TRUE(sameBits(st.doubles[2], ref.s2));
    // The right channel saw only +0.0: it climbs from 0 toward master * 0.000001.
    PulseRef silent;
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(sameBits(b.right[i], silent.next(Event::kNone, 0.5, 0.25))) << i;
    }
}

// Levels: a constant block leaves the level of its sample in word 0.
struct LevelCase {
    float x;
    float drive;
    float bias;
    int32_t level;
};

const LevelCase kLevelCases[] = {
    {0.35f, 10.0f, 0.0f, 3},            // 3.4999999
    {0.45f, 10.0f, 0.0f, 4},            // 4.4999998
    {-0.05f, 10.0f, 0.0f, 0},           // -0.5 truncates toward zero
    {-0.07f, 10.0f, 0.0f, 0},           // -0.7
    {0.29999998f, 10.0f, 0.0f, 2},      // just under 3
    {1.9f, 10.0f, 0.0f, 18},            // 18.99999976 at double precision (19 in single)
    {-0.3f, 10.0f, 0.0f, -3},           // -3.0000001
    {0.0f, 10.0f, 0.0f, 0},
    {-0.0f, 10.0f, 0.0f, 0},            // -0.0 has level 0 like +0.0
    {1.0f, 0.999f, 0.0f, 0},            // the smallest gain: 0.999
    {1.002f, 0.999f, 0.0f, 1},          // just above 1 in magnitude
    {-1.002f, 0.999f, 0.0f, -1},
    {-0.5f, 10.0f, 1.0f, 0},            // bias 1: every negative sample is level 0
    {-0.5f, 10.0f, 0.5f, -2},           // (1 - 0.5) * 10 = 5: -2.5
    {0.5f, 10.0f, 0.5f, 5},             // bias does not touch positive samples
    {-2147483648.0f, 1.0f, 0.0f, kMinLevel},  // in range: -2^31 itself
    {2147483520.0f, 1.0f, 0.0f, 2147483520},  // the largest float below 2^31
    {2147483648.0f, 1.0f, 0.0f, kMinLevel},   // 2^31: out of range
    {-2147483904.0f, 1.0f, 0.0f, kMinLevel},  // below -2^31: out of range
    {1e7f, 1000.0f, 0.0f, kMinLevel},         // 1e10
    {-1e7f, 1000.0f, 0.0f, kMinLevel},
    {kNaN, 10.0f, 0.0f, kMinLevel},
    {-kNaN, 10.0f, 0.0f, kMinLevel},
    {kInf, 10.0f, 0.0f, kMinLevel},
    {-kInf, 10.0f, 0.0f, kMinLevel},
    {-kInf, 10.0f, 1.0f, kMinLevel},          // -inf * 0 is NaN
};

TEST(ShapeFrizz, LevelsTruncateTowardZeroAndOutOfRangeGivesTheMinimum) {
    for (const LevelCase& c : kLevelCases) {
        ShaperState st{};
        Block b = constantBlock(c.x, c.x);
        runFrizz(st, Params{c.drive, c.bias, 0.5f, 0.5f, 1.0f}, b);
        EXPECT_EQ(static_cast<int32_t>(st.words[0]), c.level) << c.x << " drive " << c.drive << " bias " << c.bias;
        EXPECT_EQ(static_cast<int32_t>(st.words[1]), c.level) << c.x;
        for (int i = 0; i < 16; ++i) {
            ASSERT_TRUE(std::isfinite(b.left[i])) << c.x;
        }
    }
}

// Events: the first sample against a level left in word 0, in wrapped arithmetic.
struct EventCase {
    uint32_t previous;
    float x;
    Event event;
};

const EventCase kEventCases[] = {
    {0u, 0.35f, Event::kRise},
    {3u, 0.35f, Event::kNone},
    {4u, 0.35f, Event::kFall},
    {0u, kNaN, Event::kFall},                 // -2^31 - 0
    {3u, kNaN, Event::kRise},                 // -2^31 - 3 wraps to 2^31 - 3
    {0xFFFFFFFDu, kNaN, Event::kFall},        // -2^31 + 3
    {0x80000000u, 0.0f, Event::kFall},        // a sign bit left by Water: 0 - (-2^31) wraps to -2^31
    {0x80000000u, 0.35f, Event::kFall},       // 3 + 2^31 wraps negative
    {0x80000000u, -0.35f, Event::kRise},      // -3 + 2^31 is positive
    {0x80000000u, kInf, Event::kNone},        // -2^31 again
    {1u, 0.0f, Event::kFall},                 // a latch flag left by Tube
    {0x7FFFFFFFu, -1e8f, Event::kRise},       // -1e9 - (2^31 - 1) wraps positive
};

TEST(ShapeFrizz, TheDifferenceWrapsInTwosComplement) {
    for (const EventCase& c : kEventCases) {
        ShaperState st{};
        st.words[0] = c.previous;
        Block b = constantBlock(c.x, 0.0f);
        runFrizz(st, Params{10.0f, 0.0f, 0.5f, 1.0f, 1.0f}, b);
        PulseRef ref;
        EXPECT_TRUE(sameBits(b.left[0], ref.next(c.event, 0.5, 1.0)))
            << "previous " << static_cast<int32_t>(c.previous) << " x " << c.x;
    }
}

TEST(ShapeFrizz, EdgeOneMakesOneSamplePulses) {
    ShaperState st{};
    Block b = constantBlock(0.0f, 0.0f);
    b.left[0] = 0.15f;  // level 1: rise
    b.left[1] = 0.25f;  // level 2: rise again, the stages are set anew
    b.left[2] = 0.35f;  // level 3
    for (int i = 3; i < 8; ++i) {
        b.left[i] = 0.35f;
    }
    b.left[8] = -0.15f;  // level -1: fall
    runFrizz(st, Params{10.0f, 0.0f, 0.5f, 1.0f, 1.0f}, b);
    EXPECT_TRUE(sameBits(b.left[0], 0.25f));
    EXPECT_TRUE(sameBits(b.left[1], 0.25f));
    EXPECT_TRUE(sameBits(b.left[2], 0.25f));
    EXPECT_NEAR(b.left[3], 0.5 * kGlide, 1e-12);  // about 5e-07
    EXPECT_TRUE(sameBits(b.left[8], -0.25f));
    EXPECT_TRUE(sameBits(b.left[9], 0.25f));  // back to level 0: a rise
    EXPECT_NEAR(b.left[10], 0.5 * kGlide, 1e-12);
    PulseRef ref;
    const Event events[16] = {Event::kRise, Event::kRise, Event::kRise, Event::kNone, Event::kNone, Event::kNone,
                              Event::kNone, Event::kNone, Event::kFall, Event::kRise};  // back to level 0
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(sameBits(b.left[i], ref.next(events[i], 0.5, 1.0))) << i;
    }
}

TEST(ShapeFrizz, SilenceClimbsTowardMasterTimesTheGlideTarget) {
    ShaperState st{};
    PulseRef ref;
    const double k = static_cast<double>(0.3f) * 0.3f * 0.459375f;
    float last = 0.0f;
    for (int frame = 0; frame < 300; ++frame) {
        Block b = constantBlock(0.0f, -0.0f);
        runFrizz(st, Params{10.0f, 0.0f, 0.5f, 0.3f, 0.459375f}, b);
        for (int i = 0; i < 16; ++i) {
            const float expected = ref.next(Event::kNone, 0.5, k);
            ASSERT_TRUE(sameBits(b.left[i], expected)) << frame << " " << i;
            ASSERT_TRUE(sameBits(b.right[i], expected)) << frame << " " << i;
            ASSERT_GT(b.left[i], 0.0f);
            ASSERT_GE(b.left[i], last);
            last = b.left[i];
        }
    }
    EXPECT_NEAR(last, 0.5 * kGlide, 1e-12);
}

TEST(ShapeFrizz, SmallestGainTurnsSamplesBelowOneIntoNearSilence) {
    // Drive 0.999 (gain 0): no sample of magnitude up to 1 leaves level 0.
    ShaperState loud{};
    ShaperState silent{};
    const Params p{0.999f, 0.0f, 0.7f, 0.4f, 1.0f};
    for (int frame = 0; frame < 50; ++frame) {
        Block b = signalBlock(frame, 0.9f, 33.0f, 21);  // |x| <= 0.9 * 1.1 < 1
        Block z = constantBlock(0.0f, 0.0f);
        runFrizz(loud, p, b);
        runFrizz(silent, p, z);
        for (int i = 0; i < 16; ++i) {
            ASSERT_TRUE(sameBits(b.left[i], z.left[i]));
            ASSERT_TRUE(sameBits(b.right[i], z.right[i]));
        }
    }
}

TEST(ShapeFrizz, ASignChangeIsNoEventOfItsOwn) {
    ShaperState zeros{};
    ShaperState signs{};
    const Params p{10.0f, 0.0f, 0.5f, 0.5f, 1.0f};
    Block z = constantBlock(0.0f, 0.0f);
    Block s;
    for (int i = 0; i < 16; ++i) {
        s.left[i] = (i % 2 == 0) ? 0.05f : -0.05f;  // levels 0 (0.5) and 0 (-0.5)
        s.right[i] = (i % 2 == 0) ? 0.0f : -0.0f;
    }
    runFrizz(zeros, p, z);
    runFrizz(signs, p, s);
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(sameBits(s.left[i], z.left[i])) << i;
        EXPECT_TRUE(sameBits(s.right[i], z.right[i])) << i;
    }
}

TEST(ShapeFrizz, BiasOneQuietsNegativeHalfWaves) {
    ShaperState st{};
    Block b;
    const float samples[16] = {0.35f, 0.35f, 0.35f, 0.35f, -0.2f, -0.5f, -0.9f, -0.3f,
                               -0.1f, 0.35f, 0.45f, 0.2f, -0.9f, -0.9f, -0.4f, -0.1f};
    const Event events[16] = {Event::kRise, Event::kNone, Event::kNone, Event::kNone, Event::kFall, Event::kNone,
                              Event::kNone, Event::kNone, Event::kNone, Event::kRise, Event::kRise, Event::kFall,
                              Event::kFall, Event::kNone, Event::kNone, Event::kNone};
    for (int i = 0; i < 16; ++i) {
        b.left[i] = samples[i];
    }
    runFrizz(st, Params{10.0f, 1.0f, 0.5f, 0.5f, 1.0f}, b);
    PulseRef ref;
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(sameBits(b.left[i], ref.next(events[i], 0.5, 0.25))) << i;
    }
}

TEST(ShapeFrizz, AChangeOfMasterScalesTheDecayingPulseAtOnce) {
    ShaperState st{};
    Block b = constantBlock(0.0f, 0.0f);
    b.left[15] = 0.35f;  // a rise on the last sample
    runFrizz(st, Params{10.0f, 0.0f, 0.5f, 0.5f, 1.0f}, b);
    EXPECT_TRUE(sameBits(b.left[15], 0.25f));
    Block next = constantBlock(0.35f, 0.0f);
    runFrizz(st, Params{10.0f, 0.0f, 1.0f, 0.5f, 1.0f}, next);
    PulseRef ref{0.5, 0.5};  // the stages hold +master of the previous call
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(sameBits(next.left[i], ref.next(Event::kNone, 1.0, 0.25))) << i;
    }
    EXPECT_GT(next.left[0], 0.25f);  // master 1 times a stage just under 0.5
}

TEST(ShapeFrizz, NaNAndInfinityKeepTheOutputFiniteAndTheChannelRecovers) {
    ShaperState st{};
    const Params p{50.0f, 0.3f, 0.8f, 0.2f, 1.0f};
    for (int frame = 0; frame < 20; ++frame) {
        Block b = signalBlock(frame, 0.8f, 40.0f, 9);
        if (frame % 3 == 1) {
            b.left[frame % 16] = kNaN;
            b.right[(frame * 5) % 16] = (frame % 2 == 0) ? kInf : -kInf;
        }
        if (frame == 7) {
            b.left.fill(-kNaN);
        }
        runFrizz(st, p, b);
        for (int i = 0; i < 16; ++i) {
            ASSERT_TRUE(std::isfinite(b.left[i])) << frame << " " << i;
            ASSERT_TRUE(std::isfinite(b.right[i])) << frame << " " << i;
            ASSERT_LE(std::fabs(b.left[i]), 0.8f * 0.8f);
        }
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(std::isfinite(st.doubles[i]));
        }
    }
}

TEST(ShapeFrizz, TakesOverTheStagesLeftByTube) {
    // Tube leaves its ceiling (0.95f) in double pairs 0 and 1 and its latch flag (1) in
    // word pair 0. Frizz glides from the ceiling while the level holds at 1, then falls.
    ShaperState st{};
    Block tube = constantBlock(0.5f, 0.5f);
    runShaper(kShaperTube, st, Params{0.5f, 0.0f, 1.0f, 1.0f, 1.0f}, tube);
    ASSERT_EQ(st.words[0], 1u);
    PulseRef ref{st.doubles[0], st.doubles[2]};
    Block b = constantBlock(0.15f, 0.15f);  // level 1: no change against the flag 1
    for (int i = 8; i < 16; ++i) {
        b.left[i] = 0.05f;  // level 0: a fall at sample 8
    }
    runFrizz(st, Params{10.0f, 0.0f, 0.5f, 0.5f, 1.0f}, b);
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(sameBits(b.left[i], ref.next(i == 8 ? Event::kFall : Event::kNone, 0.5, 0.25))) << i;
    }
    EXPECT_GT(b.left[0], 0.3f);  // 0.5 times a stage near 0.95 minus its glide
}

TEST(ShapeFrizz, TakesOverFromWaterAndMatchesTheZeroStartAfterTheFirstStep) {
    ShaperState st{};
    for (int frame = 0; frame < 6; ++frame) {
        Block b = signalBlock(frame, 0.7f, 25.0f, 4);
        runShaper(kShaperWater, st, Params{30.0f, 0.5f, 1.0f, 0.7f, 1.0f}, b);
    }
    ShaperState fresh{};
    Block handed;
    for (int i = 0; i < 16; ++i) {
        handed.left[i] = (i == 0) ? -0.45f : 0.45f;   // level -4, then 4: a rise at sample 1
        handed.right[i] = (i == 0) ? 0.45f : -0.45f;  // level 4, then -4: a fall at sample 1
    }
    Block zeroStart = handed;
    const Params p{10.0f, 0.0f, 0.5f, 0.5f, 1.0f};
    runFrizz(st, p, handed);
    runFrizz(fresh, p, zeroStart);
    // Sample 0 meets Water's sign bit in one run and 0 in the other; sample 1 is the
    // same step in both, which sets the stages: from there on the runs agree.
    for (int i = 1; i < 16; ++i) {
        EXPECT_TRUE(sameBits(handed.left[i], zeroStart.left[i])) << i;
        EXPECT_TRUE(sameBits(handed.right[i], zeroStart.right[i])) << i;
    }
    EXPECT_EQ(st.words[0], fresh.words[0]);
    EXPECT_TRUE(sameBits(st.doubles[2], fresh.doubles[2]));
}

TEST(ShapeFrizz, LeavesTheOtherPairsAlone) {
    ShaperState st{};
    for (int i = 4; i < 12; ++i) {
        st.doubles[i] = 3.0 * i;
    }
    st.words[2] = 0xDEADBEEFu;
    st.words[3] = 0x12345678u;
    Block b = signalBlock(1, 1.0f, 30.0f, 8);
    runFrizz(st, Params{100.0f, 0.3f, 1.0f, 0.4f, 1.0f}, b);
    for (int i = 4; i < 12; ++i) {
        EXPECT_EQ(st.doubles[i], 3.0 * i);
    }
    EXPECT_EQ(st.words[2], 0xDEADBEEFu);
    EXPECT_EQ(st.words[3], 0x12345678u);
}

}  // namespace
