// The vector kernels against the four-lane grouping, written out here on its own:
// every result must be bit-identical, for every rotation of the circular buffers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "dsp/filter_kernels.h"
#include "dsp/kernel.h"
#include "dsp/oversampling.h"
#include "dsp/platform.h"

namespace {

// Lane k sums positions k, k + 4, k + 8, ... from the lowest up, starting at +0.
float groupedDot(const float* a, const float* b, int n) {
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < n; ++i) lanes[i % 4] = lanes[i % 4] + a[i] * b[i];
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

struct FilterKernelFixture : ::testing::Test {
    AlignedFloatBlock history = allocateAlignedFloats(2 * kHistoryFrames);
    AlignedFloatBlock oversampled = allocateAlignedFloats(2 * kOversampledLength);
    AlignedFloatBlock tables = allocateAlignedFloats(kUpsampleTableLength + kDownsampleTableLength);
    AlignedFloatBlock outScalar = allocateAlignedFloats(2 * kOversampling);
    AlignedFloatBlock outVector = allocateAlignedFloats(2 * kOversampling);
    std::mt19937 random{1234};

    void SetUp() override {
        buildUpsampleTable(tables.get());
        buildDownsampleTable(tables.get() + kUpsampleTableLength);
    }
    // Wide dynamic range and both signs, so rounding differences would show.
    void fill(float* data, int n) {
        std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
        std::uniform_int_distribution<int> exponent(-20, 4);
        for (int i = 0; i < n; ++i) data[i] = std::ldexp(mantissa(random), exponent(random));
    }
    const float* upsampleRows(int w) const {
        const int r = (32 - w) % 32;
        return tables.get() + 1024 * (r % 4) + 4 * (r / 4);
    }
    const float* downsampleWindow(int w) const {
        return tables.get() + kUpsampleTableLength + 16 * ((32 - w) % 32);
    }
};

TEST_F(FilterKernelFixture, ScalarDotProductFollowsTheFourLaneGrouping) {
    for (int trial = 0; trial < 50; ++trial) {
        fill(oversampled.get(), 2 * kOversampledLength);
        const float* a = oversampled.get();
        const float* b = a + kOversampledLength;
        for (int n : {4, 32, 512})
            ASSERT_EQ(std::bit_cast<uint32_t>(dotProduct4LaneScalar(a, b, n)),
                      std::bit_cast<uint32_t>(groupedDot(a, b, n)));
    }
}

TEST_F(FilterKernelFixture, UpsampleSse3MatchesScalarAtEveryWritePosition) {
    for (int trial = 0; trial < 20; ++trial) {
        fill(history.get(), 2 * kHistoryFrames);
        const float* left = history.get();
        const float* right = left + kHistoryFrames;
        for (int w = 0; w < kHistoryFrames; ++w) {
            upsampleFrameScalar(left, right, upsampleRows(w), outScalar.get(), outScalar.get() + 16);
            upsampleFrameSse3(left, right, upsampleRows(w), outVector.get(), outVector.get() + 16);
            for (int p = 0; p < kOversampling; ++p) {
                const float* row = upsampleRows(w) + 64 * p;
                const uint32_t expectedLeft = std::bit_cast<uint32_t>(groupedDot(left, row, 32));
                const uint32_t expectedRight = std::bit_cast<uint32_t>(groupedDot(right, row, 32));
                ASSERT_EQ(std::bit_cast<uint32_t>(outScalar[p]), expectedLeft) << "w " << w << " p " << p;
                ASSERT_EQ(std::bit_cast<uint32_t>(outVector[p]), expectedLeft) << "w " << w << " p " << p;
                ASSERT_EQ(std::bit_cast<uint32_t>(outVector[16 + p]), expectedRight) << "w " << w << " p " << p;
            }
        }
    }
}

TEST_F(FilterKernelFixture, DecimateSse3MatchesScalarAtEveryWritePosition) {
    for (int trial = 0; trial < 20; ++trial) {
        fill(oversampled.get(), 2 * kOversampledLength);
        const float* left = oversampled.get();
        const float* right = left + kOversampledLength;
        for (int w = 0; w < kHistoryFrames; ++w) {
            float scalarLeft, scalarRight, vectorLeft, vectorRight;
            decimateFrameScalar(left, right, downsampleWindow(w), scalarLeft, scalarRight);
            decimateFrameSse3(left, right, downsampleWindow(w), vectorLeft, vectorRight);
            const uint32_t expectedLeft = std::bit_cast<uint32_t>(groupedDot(left, downsampleWindow(w), 512));
            const uint32_t expectedRight = std::bit_cast<uint32_t>(groupedDot(right, downsampleWindow(w), 512));
            ASSERT_EQ(std::bit_cast<uint32_t>(scalarLeft), expectedLeft);
            ASSERT_EQ(std::bit_cast<uint32_t>(vectorLeft), expectedLeft);
            ASSERT_EQ(std::bit_cast<uint32_t>(scalarRight), expectedRight);
            ASSERT_EQ(std::bit_cast<uint32_t>(vectorRight), expectedRight);
        }
    }
}

}  // namespace
