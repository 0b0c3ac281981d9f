// Helpers shared by the shaper tests: a zeroed state, a frame's oversampled block,
// exact (bitwise) comparison of samples, and the render loop's shaper call.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "dsp/shaper_state.h"
#include "dsp/shapers.h"

namespace shapetest {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kLimitBits = 0x3F7D70A4u;  // 0.99f
constexpr float kLimit = std::bit_cast<float>(kLimitBits);

inline uint32_t bitsOf(float x) { return std::bit_cast<uint32_t>(x); }
inline uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }

/// Exact comparison: same bit pattern (tells -0.0 from +0.0, matches NaN with NaN).
inline ::testing::AssertionResult sameBits(float actual, float expected) {
    if (bitsOf(actual) == bitsOf(expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << std::hexfloat << actual << " (0x" << std::hex << bitsOf(actual)
                                         << ") != expected " << std::hexfloat << expected << " (0x" << std::hex
                                         << bitsOf(expected) << ")";
}
inline ::testing::AssertionResult sameBits(double actual, double expected) {
    if (bitsOf(actual) == bitsOf(expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << std::hexfloat << actual << " != expected " << expected;
}

/// One frame's oversampled block: 16 left and 16 right samples.
struct Block {
    std::array<float, 16> left{};
    std::array<float, 16> right{};
};

inline Block constantBlock(float left, float right) {
    Block b;
    b.left.fill(left);
    b.right.fill(right);
    return b;
}

/// The smoothed parameters a shaper receives.
using Params = ShaperControls;

/// Calls the shaper of `type` with the arguments in the render loop's order.
inline void runShaper(ShaperType type, ShaperState& st, const Params& p, float* left, float* right) {
    shapeFrame(type, st, p, left, right);
}

inline void runShaper(ShaperType type, ShaperState& st, const Params& p, Block& b) {
    runShaper(type, st, p, b.left.data(), b.right.data());
}

/// A reproducible test signal: a sine with some noise, at most `peak` in magnitude.
inline Block signalBlock(int frame, float peak, float periodSamples, unsigned seed) {
    std::mt19937 rng(seed + static_cast<unsigned>(frame) * 7919u);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    Block b;
    for (int i = 0; i < 16; ++i) {
        const double n = frame * 16.0 + i;
        b.left[i] = peak * (0.9f * static_cast<float>(std::sin(6.283185307179586 * n / periodSamples)) + noise(rng));
        b.right[i] =
            peak * (0.9f * static_cast<float>(std::sin(6.283185307179586 * n / (periodSamples * 1.37))) + noise(rng));
    }
    return b;
}

inline bool sameState(const ShaperState& a, const ShaperState& b) {
    return std::memcmp(&a, &b, sizeof(ShaperState)) == 0;
}

/// One step of the two one-pole stages as every mode defines it, for reference values.
inline void refTwoPoles(double& s1, double& s2, double k, double target) {
    s1 = s1 + k * (target - s1);
    s2 = s2 + k * (s1 - s2);
}

}  // namespace shapetest
