// Properties that all four shapers share: channel independence, handing the state
// from one mode to another without a resume, and recovery from NaN and infinity.
#include "tests/test_shape_support.h"

using namespace shapetest;

namespace {

// Feeds both the suite's instantiation and the inner loop of the hand-over test. A mode added here
// also needs a case in paramsFor and an entry in modeName's table.
const ShaperType kModes[] = {kShaperStandard, kShaperTube, kShaperFrizz, kShaperWater};

// Typical smoothed parameters per mode (drive follows the mode's gain law).
Params paramsFor(ShaperType type) {
    switch (type) {
    case kShaperStandard:
        // The values are drive, bias, master, edge and rateFactor in that order. Standard's gain
        // coefficient is edge * edge * rateFactor, here 0.4 * 0.4 * 0.91875 = 0.147.
        return Params{40.0f, 0.3f, 0.9f, 0.4f, 0.91875f};
    case kShaperTube:
        return Params{0.4f, 0.6f, 0.8f, 0.3f, 0.91875f};
    case kShaperFrizz:
        return Params{25.0f, 0.5f, 0.7f, 0.2f, 0.91875f};
    case kShaperWater:
        return Params{30.0f, 0.4f, 0.6f, 0.5f, 1.0f};
    }
    return Params{};
}

class ShapeModes : public ::testing::TestWithParam<ShaperType> {};

TEST_P(ShapeModes, TheChannelsDoNotInfluenceEachOther) {
    const ShaperType mode = GetParam();
    const Params p = paramsFor(mode);
    ShaperState a{};
    ShaperState b{};
    for (int frame = 0; frame < 64; ++frame) {
        Block x = signalBlock(frame, 0.7f, 45.0f, 31);
        Block y = x;
        Block other = signalBlock(frame, 1.3f, 13.0f, 77);
        y.right = other.right;  // same left, a different right
        runShaper(mode, a, p, x);
        runShaper(mode, b, p, y);
        for (int i = 0; i < 16; ++i) {
            ASSERT_TRUE(sameBits(x.left[i], y.left[i])) << frame << " " << i;
        }
        // Left and right values are interleaved in the state, left at even indices, so only those
        // must match; the odd ones may differ because the right inputs do.
        for (int k = 0; k < 12; k += 2) {
            ASSERT_TRUE(sameBits(a.doubles[k], b.doubles[k])) << k;
        }
        for (int k = 0; k < 4; k += 2) {
            ASSERT_EQ(a.words[k], b.words[k]) << k;
        }
    }
}

TEST_P(ShapeModes, SwappedChannelsGiveSwappedOutputs) {
    const ShaperType mode = GetParam();
    const Params p = paramsFor(mode);
    ShaperState a{};
    ShaperState b{};
    for (int frame = 0; frame < 64; ++frame) {
        Block x = signalBlock(frame, 0.8f, 21.0f, 41);
        Block y;
        // The channels are copied before x is shaped, because runShaper overwrites its block in
        // place.
        y.left = x.right;
        y.right = x.left;
        runShaper(mode, a, p, x);
        runShaper(mode, b, p, y);
        for (int i = 0; i < 16; ++i) {
            ASSERT_TRUE(sameBits(x.left[i], y.right[i])) << frame << " " << i;
            ASSERT_TRUE(sameBits(x.right[i], y.left[i])) << frame << " " << i;
        }
    }
}

TEST_P(ShapeModes, EachModeTakesOverTheStateOfEveryOtherWithoutAResume) {
    const ShaperType to = GetParam();
    // The list includes the target mode itself, so one of the four passes is an uninterrupted run.
    for (ShaperType from : kModes) {
        SCOPED_TRACE(::testing::Message() << "from " << from << " to " << to);
        ShaperState st{};
        for (int frame = 0; frame < 30; ++frame) {
            Block x = signalBlock(frame, 0.9f, 27.0f, 5);
            runShaper(from, st, paramsFor(from), x);
        }
        // Frame numbers go on from 30, so the sine keeps its phase and the mode and its parameters
        // are all that change at the switch.
        for (int frame = 30; frame < 200; ++frame) {
            Block x = signalBlock(frame, 0.9f, 27.0f, 5);
            runShaper(to, st, paramsFor(to), x);
            for (int i = 0; i < 16; ++i) {
                ASSERT_TRUE(std::isfinite(x.left[i])) << frame << " " << i;
                ASSERT_TRUE(std::isfinite(x.right[i])) << frame << " " << i;
            }
        }
    }
}

TEST_P(ShapeModes, RecoversFromNaNAndInfinity) {
    const ShaperType mode = GetParam();
    const Params p = paramsFor(mode);
    for (float bad : {kNaN, -kNaN, kInf, -kInf}) {
        ShaperState st{};
        for (int frame = 0; frame < 80; ++frame) {
            Block x = signalBlock(frame, 0.6f, 39.0f, 3);
            if (frame == 10) {
                // The two channels are hit at different samples, each with finite samples before
                // and after in the same block.
                x.left[4] = bad;
                x.right[11] = bad;
            }
            if (frame == 20) {
                x.left.fill(bad);  // a whole frame of it
            }
            runShaper(mode, st, p, x);
            // Checks wait until the frame after the last bad input, since a NaN sample can itself
            // come out as NaN.
            if (frame > 20) {
                for (int i = 0; i < 16; ++i) {
                    ASSERT_TRUE(std::isfinite(x.left[i])) << bad << " " << frame << " " << i;
                    ASSERT_TRUE(std::isfinite(x.right[i])) << bad << " " << frame << " " << i;
                }
            }
        }
        // A NaN that entered a recursive stage would stay there, as s + k * (target - s) is NaN
        // for every later target.
        for (int k = 0; k < 12; ++k) {
            EXPECT_TRUE(std::isfinite(st.doubles[k])) << bad << " " << k;
        }
    }
}

// The enum value is the table index, so the names must follow the enumerators' numeric order;
// GoogleTest needs them unique.
std::string modeName(const ::testing::TestParamInfo<ShaperType>& info) {
    static const char* const kNames[] = {"Standard", "Tube", "Frizz", "Water"};
    return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(AllModes, ShapeModes, ::testing::ValuesIn(kModes), modeName);

}  // namespace
