// The prototype kernel and the two coefficient tables, checked against the index
// arithmetic they must implement (written out independently here).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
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

// The kernel from its definition, at long double precision and with long double pi:
// a Blackman window over taps -256 to +256 times the sinc with its first zero at tap
// 256 / 15 (15/16 of the host's Nyquist frequency at 16x), taps below 1e-7 dropped.
long double exactTap(int i) {
    const long double pi = 3.14159265358979323846264338327950288L;
    const long double n = i - 256;
    const long double x = n * 15.0L * pi / 256.0L;
    const long double sinc = std::fabs(x) < 1e-7L ? 1.0L : std::sin(x) / x;
    const long double window = 0.42L + 0.5L * std::cos(pi * n / 256.0L) + 0.08L * std::cos(2.0L * pi * n / 256.0L);
    const long double tap = sinc * window;
    return std::fabs(tap) < 1e-7L ? 0.0L : tap;
}

/// How far `exact` lies from the nearest value halfway between two floats, where
/// rounding to float could go either way.
long double distanceFromRoundingBoundary(long double exact) {
    const float rounded = static_cast<float>(exact);
    const long double up = std::nextafter(rounded, 2.0f), down = std::nextafter(rounded, -2.0f);
    return std::min(std::fabs(exact - (rounded + up) / 2.0L), std::fabs(exact - (rounded + down) / 2.0L));
}

TEST_F(KernelFixture, TapsAndSumMatchTheDefinition) {
    // The code computes in double: its taps may be off by about 1e-15, which decides
    // the float only for an exact value that close to a rounding boundary.
    constexpr long double kDoubleError = 1e-14L;
    for (int i : {2, 9, 40, 97, 150, 201, 239, 250, 255, 256, 270, 333, 400, 479, 508}) {
        const long double exact = exactTap(i);
        ASSERT_GT(distanceFromRoundingBoundary(exact), kDoubleError) << "tap " << i << " cannot be pinned";
        EXPECT_EQ(h[i], static_cast<float>(exact)) << "tap " << i;
    }
    long double exactSum = 0.0L;
    for (int i = 0; i < kKernelTaps; ++i) exactSum += exactTap(i);
    EXPECT_NEAR(sum, exactSum, 1e-12L * exactSum);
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
