// Every instruction set's filter kernels against the four-lane grouping, written
// out here on its own over plain slot-ordered arrays: the results must be
// bit-identical at every circular position and batch size.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "dsp/filter_kernels.h"
#include "dsp/kernel.h"
#include "dsp/oversampling.h"
#include "dsp/platform.h"
#include "four_lane_dot.h"

namespace {

// Feeds random stereo data to each kernel set and compares the bits of its results with a
// reference dot product over plain per-channel arrays. The fixture first skips sets the CPU cannot
// run, then builds both coefficient tables in one block; fillInterleaved writes the same samples
// to the kernel's layout and to the reference arrays. The tests then walk the circular write
// positions by moving the coefficient offset, not the data. Comparing bits also catches a changed
// order of additions, which a tolerance would hide.
uint32_t groupedDotBits(const float* a, const float* b, int n) {
    return std::bit_cast<uint32_t>(fourLaneDot(a, b, n));
}

uint32_t bitsOf(float value) {
    return std::bit_cast<uint32_t>(value);
}

// Holds functions rather than a kernel set, so that availability can be asked before a set is
// fetched or run.
struct KernelSetCase {
    const char* name;
    const FilterKernelSet& (*kernels)();
    bool (*available)();
};

bool always() {
    return true;
}

class FilterKernels : public ::testing::TestWithParam<KernelSetCase> {
protected:
    void SetUp() override {
        // The skip returns from SetUp and the test body does not run, so no unsupported
        // instruction is reached.
        if (!GetParam().available()) GTEST_SKIP() << "this CPU lacks " << GetParam().name;
        buildUpsampleTable(tables.get());
        buildDownsampleTable(downsampleTable());
    }
    const FilterKernelSet& kernels() const { return GetParam().kernels(); }
    // The downsample table follows the upsample table in the same block, so its alignment depends
    // on kUpsampleTableLength.
    const float* downsampleTable() const { return tables.get() + kUpsampleTableLength; }
    float* downsampleTable() { return tables.get() + kUpsampleTableLength; }

    // Wide dynamic range and both signs, so any change of rounding order would show.
    void fillInterleaved(float* data, int length, std::vector<float>& left, std::vector<float>& right) {
        std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
        // Scales from 2^-20 to 2^4 span 24 binary places, about the precision of a float, so small
        // addends lose bits depending on when they are added.
        std::uniform_int_distribution<int> exponent(-20, 4);
        left.resize(static_cast<size_t>(length / 2));
        right.resize(static_cast<size_t>(length / 2));
        for (int position = 0; position < length / 2; ++position) {
            // The order in which the two random arguments are drawn is up to the compiler, but one
            // value goes to both places, so the copies agree.
            left[position] = data[stereoIndex(0, position)] = std::ldexp(mantissa(random), exponent(random));
            right[position] = data[stereoIndex(1, position)] = std::ldexp(mantissa(random), exponent(random));
        }
    }

    // The fixed seed restarts with each test's fixture, so every instruction set sees the same
    // sequence in a given build.
    std::mt19937 random{1234};
    AlignedFloatBlock tables = allocateAlignedFloats(kUpsampleTableLength + kDownsampleTableLength);
};

TEST_P(FilterKernels, UpsampleMatchesTheGroupingAtEveryWritePosition) {
    AlignedFloatBlock history = allocateAlignedFloats(kHistoryLength);
    AlignedFloatBlock out = allocateAlignedFloats(2 * kOversampling);
    std::vector<float> left, right;
    for (int trial = 0; trial < 10; ++trial) {
        fillInterleaved(history.get(), kHistoryLength, left, right);
        for (int w = 0; w < kHistoryFrames; ++w) {
            // The remainder turns w = 0 into rotation 0 instead of 32, which would address the
            // wrong coefficients.
            const int r = (32 - w) % 32;
            // Four table variants cover the rotation modulo 4, and the rest is an offset in whole
            // groups of four. For w = 5, r = 27, so variant 3 at offset 24 gives 3072 + 24 = 3096.
            // The largest offset, 28, plus 32 taps stays within the 64 floats of one phase.
            const float* rows = tables.get() + 1024 * (r % 4) + 4 * (r / 4);
            kernels().upsampleFrame(history.get(), rows, out.get(), out.get() + kOversampling);
            for (int p = 0; p < kOversampling; ++p) {
                ASSERT_EQ(bitsOf(out[p]), groupedDotBits(left.data(), rows + 64 * p, 32)) << "w " << w << " p " << p;
                ASSERT_EQ(bitsOf(out[kOversampling + p]), groupedDotBits(right.data(), rows + 64 * p, 32))
                    << "w " << w << " p " << p;
            }
        }
    }
}

TEST_P(FilterKernels, DecimateMatchesTheGroupingForEveryBatch) {
    AlignedFloatBlock current = allocateAlignedFloats(kRingHalfLength);
    AlignedFloatBlock previous = allocateAlignedFloats(kRingHalfLength);
    std::vector<float> currentLeft, currentRight, previousLeft, previousRight;
    for (int trial = 0; trial < 3; ++trial) {
        fillInterleaved(current.get(), kRingHalfLength, currentLeft, currentRight);
        fillInterleaved(previous.get(), kRingHalfLength, previousLeft, previousRight);
        for (int firstSlot = 0; firstSlot < kHistoryFrames; ++firstSlot) {
            // A batch never crosses the end of the epoch: from slot 30, counts 1 and 2 are tried.
            for (int count = 1; count <= kDecimationBatch && firstSlot + count <= kHistoryFrames; ++count) {
                float left[kDecimationBatch], right[kDecimationBatch];
                kernels().decimateFrames(current.get(), previous.get(), downsampleTable(), firstSlot, count, left,
                                         right);
                for (int j = 0; j < count; ++j) {
                    // The 32-frame window in slot order: the newest slots of this
                    // epoch, then the older ones still holding the previous epoch.
                    const int newest = firstSlot + j;
                    std::vector<float> windowLeft(kOversampledLength), windowRight(kOversampledLength);
                    for (int position = 0; position < kOversampledLength; ++position) {
                        // Integer division turns a sample position into its slot. With newest = 5,
                        // positions 0 to 95 come from the current epoch and the rest from the
                        // previous one, and each later frame of the batch takes one more slot from
                        // the current epoch.
                        const bool fromCurrent = position / kOversampling <= newest;
                        windowLeft[position] = (fromCurrent ? currentLeft : previousLeft)[position];
                        windowRight[position] = (fromCurrent ? currentRight : previousRight)[position];
                    }
                    // The samples stay in slot order, so the coefficients rotate instead: newest =
                    // 5 starts at 16 * 27 = 432, and newest = 0 starts at 0.
                    const float* coefficients = downsampleTable() + 16 * ((32 - newest) % 32);
                    ASSERT_EQ(bitsOf(left[j]), groupedDotBits(windowLeft.data(), coefficients, 512))
                        << "first " << firstSlot << " count " << count << " j " << j;
                    ASSERT_EQ(bitsOf(right[j]), groupedDotBits(windowRight.data(), coefficients, 512))
                        << "first " << firstSlot << " count " << count << " j " << j;
                }
            }
        }
    }
}

// The scalar and sse3 sets run unconditionally; avx is the one that asks the CPU first.
INSTANTIATE_TEST_SUITE_P(InstructionSets, FilterKernels,
                         ::testing::Values(KernelSetCase{"scalar", scalarFilterKernels, always},
                                           KernelSetCase{"sse3", sse3FilterKernels, always},
                                           KernelSetCase{"avx", avxFilterKernels, cpuSupportsAvx}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
