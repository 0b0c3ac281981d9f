// The prototype kernel and the two coefficient tables, checked against the index
// arithmetic they must implement (written out independently here).
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "dsp/kernel.h"
#include "dsp/oversampling.h"

namespace {

struct KernelFixture : ::testing::Test {
    std::array<float, kKernelTaps> h{};
    double sum = designKernel(h.data());
};

TEST_F(KernelFixture, IsSymmetricWithUnitCentreAndZeroEnds) {
    EXPECT_EQ(h[256], 1.0f);
    EXPECT_EQ(h[0], 0.0f);
    EXPECT_EQ(h[1], 0.0f);
    EXPECT_EQ(h[511], 0.0f);
    for (int i = 1; i < kKernelTaps; ++i) ASSERT_EQ(h[i], h[512 - i]) << "tap " << i;
}

TEST_F(KernelFixture, SumIsALittleAboveSeventeen) {
    EXPECT_GT(sum, 17.0);
    EXPECT_LT(sum, 17.2);
}

TEST_F(KernelFixture, BothBuildersReturnTheKernelSum) {
    std::vector<float> up(kUpsampleTableLength), down(kDownsampleTableLength);
    EXPECT_EQ(buildUpsampleTable(up.data()), sum);
    EXPECT_EQ(buildDownsampleTable(down.data()), sum);
}

// For every write position w, the window the render loop reads must pair history
// slot j (the frame of age (w - j) mod 32) with tap 511 - p - 16 * age.
TEST_F(KernelFixture, UpsampleWindowsPairEachSlotWithItsTapAtEveryRotation) {
    std::vector<float> table(kUpsampleTableLength);
    buildUpsampleTable(table.data());
    for (int w = 0; w < kHistoryFrames; ++w) {
        const int r = (32 - w) % 32;
        for (int p = 0; p < kOversampling; ++p) {
            const int start = 1024 * (r % 4) + 64 * p + 4 * (r / 4);
            ASSERT_EQ(start % 4, 0);
            for (int j = 0; j < kHistoryFrames; ++j) {
                const int age = ((w - j) % 32 + 32) % 32;
                ASSERT_EQ(table[start + j], h[511 - p - 16 * age]) << "w " << w << " p " << p << " j " << j;
            }
        }
    }
}

TEST_F(KernelFixture, UpsampleRowsAreStoredTwice) {
    std::vector<float> table(kUpsampleTableLength);
    buildUpsampleTable(table.data());
    for (int row = 0; row < kUpsampleTableLength / 64; ++row)
        for (int j = 0; j < 32; ++j) ASSERT_EQ(table[64 * row + j], table[64 * row + 32 + j]);
    EXPECT_EQ(table[0], h[511]);  // block 0, phase 0, j 0
    EXPECT_EQ(table[64 * 3 + 5], h[15 - 3 + 16 * 4]);
}

TEST_F(KernelFixture, DownsampleWindowsPairEachFrameWithItsTapsAtEveryRotation) {
    std::vector<float> table(kDownsampleTableLength);
    buildDownsampleTable(table.data());
    EXPECT_EQ(table[0], h[496]);
    EXPECT_EQ(table[16], h[0]);
    for (int m = 0; m < 512; ++m) ASSERT_EQ(table[512 + m], table[m]);
    for (int w = 0; w < kHistoryFrames; ++w) {
        const int r = (32 - w) % 32;
        for (int m = 0; m < kOversampledLength; ++m) {
            const int slot = m / 16, q = m % 16;
            const int age = ((w - slot) % 32 + 32) % 32;
            ASSERT_EQ(table[16 * r + m], h[496 - 16 * age + q]) << "w " << w << " m " << m;
        }
    }
}

}  // namespace
