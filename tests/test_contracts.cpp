// The contracts the code states are checked in the layers these tests link: a
// broken one stops the program with its condition, rather than reading or writing
// memory it does not own.
#include <gtest/gtest.h>

#include <functional>

#include "core/effect_core.h"
#include "dsp/filter_kernels.h"
#include "dsp/shapers.h"

#if defined(OMBRELUX_CONTRACTS)

namespace {

// Lists calls that each violate a stated precondition, and runs each as its own death test. The
// table pairs a readable name with a function; the name becomes the test's name and the function
// runs in a child process, so its abort does not end the test run. The shared buffers are aligned
// and sized so that the arguments are valid apart from the violation under test.
struct BrokenContract {
    const char* name;
    std::function<void()> call;
};

// The eight spare floats keep a read from gHistory + 1 inside the array; the shift breaks the
// alignment, not the bounds.
alignas(32) float gHistory[kHistoryLength + 8];
alignas(32) float gRows[kUpsampleTableLength];
alignas(32) float gEpochs[2][kRingHalfLength];
alignas(32) float gTable[kDownsampleTableLength];
alignas(32) float gFrame[2 * kOversampling + 1];
float gOut[8];

// A frame is 16 floats per channel, so a right channel at +4 or +8 overlaps the left. An epoch has
// 32 slots, so 3 frames from slot 30 would need slot 32.
const BrokenContract kBroken[] = {
    {"upsample from misaligned history",
     [] { scalarFilterKernels().upsampleFrame(gHistory + 1, gRows, gFrame, gFrame + kOversampling); }},
    {"upsample into overlapping channels",
     [] { scalarFilterKernels().upsampleFrame(gHistory, gRows, gFrame, gFrame + 4); }},
    {"decimate a batch of 0",
     [] { scalarFilterKernels().decimateFrames(gEpochs[0], gEpochs[1], gTable, 0, 0, gOut, gOut + 4); }},
    {"decimate a batch of 5",
     [] { scalarFilterKernels().decimateFrames(gEpochs[0], gEpochs[1], gTable, 0, 5, gOut, gOut + 4); }},
    {"decimate past the epoch",
     [] { scalarFilterKernels().decimateFrames(gEpochs[0], gEpochs[1], gTable, 30, 3, gOut, gOut + 4); }},
    {"shape overlapping channels",
     [] {
         ShaperState state{};
         shapeStandard(ShaperControls{}, gFrame, gFrame + 8, state.standard);
     }},
    {"read a program record outside the table",
     [] {
         EffectCore core;
         (void)core.programRecord(kNumPrograms);
     }},
};

class Contracts : public ::testing::TestWithParam<BrokenContract> {};

TEST_P(Contracts, StopTheProgramWhenBroken) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must both die and print this text, so a plain crash without the contract message
    // fails.
    EXPECT_DEATH(GetParam().call(), "contract broken");
}

INSTANTIATE_TEST_SUITE_P(Broken, Contracts, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<BrokenContract>& info) {
                             std::string name;
                             // Test names may hold letters, digits and underscores, so spaces are
                             // replaced: "decimate_a_batch_of_0". Two names that differ in
                             // punctuation alone would collide.
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace

#endif
