// The delay measurement behind the latency check: exact for plain delays, the
// linear part's delay through a static nonlinearity, sub-frame for a filter whose
// centre lies between frames, the start of a smeared or comb response rather than
// its strongest lag, and no answer where there is nothing to measure.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/validate/rig/delay_estimate.h"
#include "host/validate/rig/seeded_random.h"

namespace {

constexpr std::size_t kWarmUp = 1024;
constexpr std::size_t kWindow = 8192;
constexpr int kMaxLag = 600;
constexpr std::size_t kLength = kWarmUp + kWindow + kMaxLag;

std::vector<float> noise(uint64_t seed) {
    SeededRandom random(seed);
    std::vector<float> x(kLength);
    for (float& v : x) v = static_cast<float>(0.1 * random.gaussian());
    return x;
}

std::vector<float> delayed(const std::vector<float>& x, int delay, double (*shape)(double)) {
    std::vector<float> y(x.size(), 0.0f);
    for (std::size_t i = static_cast<std::size_t>(delay); i < x.size(); ++i) {
        y[i] = static_cast<float>(shape(x[i - static_cast<std::size_t>(delay)]));
    }
    return y;
}

struct DelayCase {
    const char* name;
    int delay;
    double (*shape)(double);
    double correlationSign;
};

void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

class DelayEstimates : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayEstimates, FindTheDelay) {
    const DelayCase& c = GetParam();
    const std::vector<float> x = noise(7);
    const auto estimate = estimateDelay(x, delayed(x, c.delay, c.shape), kWarmUp, kWindow, kMaxLag);
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->frames, c.delay);
    EXPECT_EQ(estimate->onset, c.delay);
    EXPECT_EQ(estimate->earliest, c.delay);  // a plain delay starts at once
    EXPECT_GT(estimate->correlation * c.correlationSign, 0.9);
}

INSTANTIATE_TEST_SUITE_P(Cases, DelayEstimates,
                         ::testing::Values(DelayCase{"None", 0, [](double v) { return v; }, 1.0},
                                           DelayCase{"OneFrame", 1, [](double v) { return v; }, 1.0},
                                           DelayCase{"AtTheEndOfTheSearch", kMaxLag, [](double v) { return v; }, 1.0},
                                           DelayCase{"Inverted", 31, [](double v) { return -v; }, -1.0},
                                           DelayCase{"ThroughHardClipping", 17,
                                                     [](double v) { return std::tanh(20.0 * v); }, 1.0},
                                           DelayCase{"ThroughAsymmetricGainAndOffset", 40,
                                                     [](double v) { return (v > 0 ? 2.0 * v : 0.5 * v) + 0.3; }, 1.0}),
                         [](const ::testing::TestParamInfo<DelayCase>& info) { return std::string(info.param.name); });

TEST(DelayEstimate, FindsACentreBetweenFrames) {
    // A symmetric two-tap average of frames 30 and 31: centred on 30.5.
    const std::vector<float> x = noise(11);
    std::vector<float> y(x.size(), 0.0f);
    for (std::size_t i = 31; i < x.size(); ++i) y[i] = 0.5f * (x[i - 30] + x[i - 31]);
    const auto estimate = estimateDelay(x, y, kWarmUp, kWindow, kMaxLag);
    ASSERT_TRUE(estimate);
    EXPECT_NEAR(estimate->fractionalFrames, 30.5, 0.05);
}

/// `x` through a filter with the impulse response `taps`, starting at lag 0.
std::vector<float> filtered(const std::vector<float>& x, const std::vector<double>& taps) {
    std::vector<float> y(x.size(), 0.0f);
    for (std::size_t i = 0; i < x.size(); ++i) {
        double sum = 0.0;
        for (std::size_t k = 0; k < taps.size() && k <= i; ++k) sum += taps[k] * x[i - k];
        y[i] = static_cast<float>(sum);
    }
    return y;
}

struct ResponseCase {
    const char* name;
    std::vector<double> taps;
    int strongest;
};

void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.name; }

class ResponsesWithoutDelay : public ::testing::TestWithParam<ResponseCase> {};

// Both respond at once, though their strongest lag comes later: what a low-pass
// filter or a comb reports, and hosts compensate, is no delay.
TEST_P(ResponsesWithoutDelay, StartAtLagZero) {
    const ResponseCase& c = GetParam();
    const std::vector<float> x = noise(5);
    const auto estimate = estimateDelay(x, filtered(x, c.taps), kWarmUp, kWindow, kMaxLag);
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->earliest, 0);
    EXPECT_LE(estimate->onset, 1);
    EXPECT_EQ(estimate->frames, c.strongest);
    EXPECT_GT(estimate->linearShare, 0.9);
}

/// Three one-pole low-passes in a row: a response that rises to its peak at lag 4.
std::vector<double> smearedLowPass() {
    constexpr double kPole = 0.7;
    std::vector<double> taps(64);
    for (std::size_t n = 0; n < taps.size(); ++n) {
        taps[n] = 0.5 * static_cast<double>((n + 1) * (n + 2)) * std::pow(kPole, static_cast<double>(n));
    }
    return taps;
}

INSTANTIATE_TEST_SUITE_P(Cases, ResponsesWithoutDelay,
                         ::testing::Values(ResponseCase{"SmearedLowPass", smearedLowPass(), 4},
                                           ResponseCase{"CombWithAStrongLaterTap", {0.5, 0, 0, 0, 0, 0, 1.0}, 6}),
                         [](const ::testing::TestParamInfo<ResponseCase>& info) { return std::string(info.param.name); });

TEST(DelayEstimate, HasNoAnswerForSilentOutput) {
    const std::vector<float> x = noise(3);
    EXPECT_FALSE(estimateDelay(x, std::vector<float>(x.size(), 0.0f), kWarmUp, kWindow, kMaxLag));
}

TEST(DelayEstimate, SeesNoLinkBetweenUnrelatedSignals) {
    const auto estimate = estimateDelay(noise(1), noise(2), kWarmUp, kWindow, kMaxLag);
    ASSERT_TRUE(estimate);
    EXPECT_LT(std::fabs(estimate->correlation), 0.1);
}

}  // namespace
