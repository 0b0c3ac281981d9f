/*
 * Maps normalised host values to engine targets in double precision, narrowing to float at the
 * end, and looks up names that are null for a bad index.
 */
#include "core/parameters.h"

#include <cstdint>
#include <limits>

#include "dsp/pow_sin.h"

namespace {

/// x * slope + floor, capped at 1 but not clamped from below: 0..1 onto floor..1.
float lineCappedAtOne(float x, double slope, double floor) {
    const double target = x * slope + floor;
    return static_cast<float>(target > 1.0 ? 1.0 : target);
}

}  // namespace

float unitTarget(float x) {
    return lineCappedAtOne(x, 0.999999, 0.000001);
}

float edgeTarget(float x) {
    return lineCappedAtOne(x, 0.99, 0.01);
}

float masterTarget(float x) {
    constexpr double kKnee = 0.1;
    constexpr double kInverseSpan = 1.1111111111111112;  // 1 / 0.9
    constexpr double kDecadesAtKnee = -3.0;              // -60 dB
    // At 0.55 the exponent is -3 * (1 - 0.45 / 0.9) = -1.5, a level of about 0.0316. Both branches
    // give about 0.001 at the knee, so the level does not jump there.
    if (x > kKnee) return static_cast<float>(powScalar(10.0, kDecadesAtKnee * (1.0 - (x - kKnee) * kInverseSpan)));
    return static_cast<float>(x * 0.0099999 + 0.0000001);
}

int32_t shaperTypeFor(float x) {
    constexpr double kLastType = kShaperTypeCount - 1;
    double p = x * static_cast<double>(kShaperTypeCount);
    if (p >= kLastType) p = kLastType;
    // The negated test also catches NaN, whose cast to an integer would be undefined. Small
    // negatives pass and truncate towards zero: -0.1 gives -0.4, then mode 0.
    if (!(p > static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(p);
}

const char* parameterName(int32_t index) {
    return isParameterIndex(index) ? kParameters[index].name : nullptr;
}

const char* parameterLabel(int32_t index) {
    return isParameterIndex(index) ? kParameters[index].label : nullptr;
}

const char* shaperTypeName(int32_t type) {
    return type >= 0 && type < kShaperTypeCount ? kShaperTypeNames[type] : nullptr;
}
