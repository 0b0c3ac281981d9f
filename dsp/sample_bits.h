// Small pieces that the four shapers share: a sample's IEEE sign bit split off and
// restored with bit operations, the output limit 0.99 as a single-precision value,
// and the step of two one-pole stages in series. Header only, no state, no library
// call: safe on the audio thread.
#pragma once

#include <bit>
#include <cstdint>

/// The IEEE sign bit of a 32-bit float, in place.
constexpr uint32_t kSampleSignBit = 0x80000000u;

/// The shapers' output limit: 0.99 rounded to single precision (0.9900000095367432).
constexpr float kOutputLimit = std::bit_cast<float>(uint32_t{0x3F7D70A4u});
static_assert(kOutputLimit == 0.99f, "output limit is 0.99f");

/// The sign bit of x, in place: 0 or kSampleSignBit (-0.0 and negative NaNs have it set).
inline uint32_t signBitOf(float x) {
    return std::bit_cast<uint32_t>(x) & kSampleSignBit;
}

/// x with its sign bit cleared; exact for every value, NaN included.
inline float magnitudeOf(float x) {
    return std::bit_cast<float>(std::bit_cast<uint32_t>(x) & ~kSampleSignBit);
}

/// m with `signBit` (0 or kSampleSignBit) exclusive-or-ed into its sign bit: restores a
/// split-off sign, and flips the sign of a negative m.
inline float withSignBitFlipped(float m, uint32_t signBit) {
    return std::bit_cast<float>(std::bit_cast<uint32_t>(m) ^ signBit);
}

/// The upper output limit of Standard and Tube: kOutputLimit when y is above it
/// (strictly), else y rounded to single precision. Values below are not limited.
inline float limitAbove(double y) {
    return y > static_cast<double>(kOutputLimit) ? kOutputLimit : static_cast<float>(y);
}

/// One step of two one-pole stages in series, at double precision: the first stage
/// moves by `coeff` of its distance to `target`, then the second by `coeff` of its
/// distance to the new first stage.
inline void stepTwoPoles(double& stage1, double& stage2, double coeff, double target) {
    stage1 = stage1 + coeff * (target - stage1);
    stage2 = stage2 + coeff * (stage1 - stage2);
}

/// Samples per channel in one call of a shaper: one host frame at 16x.
constexpr int kShaperBlockLength = 16;

/// Runs `shapeSample(channel, sample)` over a frame's 16 left and 16 right samples,
/// sample i of both channels together. The channels share nothing, so the results
/// are those of the left channel first, then the right, while the CPU overlaps the
/// two channels' recurrences.
template <typename Channel, typename ShapeSample>
inline void shapeBothChannels(float* left, float* right, const Channel& leftChannel, const Channel& rightChannel,
                              ShapeSample shapeSample) {
    for (int i = 0; i < kShaperBlockLength; ++i) {
        shapeSample(leftChannel, left[i]);
        shapeSample(rightChannel, right[i]);
    }
}
