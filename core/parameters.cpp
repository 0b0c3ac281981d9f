#include "core/parameters.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/effect_core.h"
#include "dsp/pow_sin.h"

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

struct ParameterText {
    const char* name;
    const char* label;
};

// Indexed by ParameterIndex. Only Master has a unit; the others label themselves.
constexpr ParameterText kParameterTexts[kNumParams] = {
    {"Type", "Type"}, {"Gain", "Gain"}, {"Edge", "Edge"}, {"Bias", "Bias"}, {"Master", "dB"},
};

// Indexed by ShaperType.
constexpr const char* kShaperTypeNames[kShaperTypeCount] = {"Standard", "Tube", "Frizz", "Water"};

/// x * slope + floor, capped at 1 but not clamped from below: 0..1 onto floor..1.
float lineCappedAtOne(float x, double slope, double floor) {
    const double target = x * slope + floor;
    return static_cast<float>(target > 1.0 ? 1.0 : target);
}

/// Gain and Bias: 0..1 onto 0.000001..1, never exactly 0.
float unitTarget(float x) {
    return lineCappedAtOne(x, 0.999999, 0.000001);
}

/// Edge: 0..1 onto 0.01..1.
float edgeTargetFor(float x) {
    return lineCappedAtOne(x, 0.99, 0.01);
}

/// Master: a straight line in decibels from -60 dB at 0.1 to 0 dB at 1; below 0.1,
/// linear in amplitude down to -140 dB at 0, so the level never reaches 0.
float masterTargetFor(float x) {
    constexpr double kKnee = 0.1;
    constexpr double kInverseSpan = 1.1111111111111112;  // 1 / 0.9
    constexpr double kDecadesAtKnee = -3.0;              // -60 dB
    if (x > kKnee) return static_cast<float>(powScalar(10.0, kDecadesAtKnee * (1.0 - (x - kKnee) * kInverseSpan)));
    return static_cast<float>(x * 0.0099999 + 0.0000001);
}

/// Type: four equal ranges of 0..1 select the modes; 1 itself is the last mode.
/// Values the conversion cannot take (NaN, or far below 0) select no mode at all.
int32_t shaperTypeFor(float x) {
    constexpr double kLastType = kShaperTypeCount - 1;
    double p = x * static_cast<double>(kShaperTypeCount);
    if (p >= kLastType) p = kLastType;
    if (!(p > static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(p);
}

}  // namespace

const char* parameterName(int32_t index) {
    return isParameterIndex(index) ? kParameterTexts[index].name : nullptr;
}

const char* parameterLabel(int32_t index) {
    return isParameterIndex(index) ? kParameterTexts[index].label : nullptr;
}

const char* shaperTypeName(int32_t type) {
    return type >= 0 && type < kShaperTypeCount ? kShaperTypeNames[type] : nullptr;
}

void EffectCore::setParameter(int32_t index, float value) {
    if (!isParameterIndex(index)) return;
    const ScopedFloatingPointMode floatingPointMode;  // the same targets, and no trap on NaN, on every host
    EffectProgram& program = programs[current];
    switch (index) {
        case kParamType:
            program.type = value;
            engine.currentType.store(shaperTypeFor(value), relaxed);
            break;
        case kParamGain:
            program.gain = value;
            gainValue = value;
            engine.gainTarget.store(unitTarget(value), relaxed);
            break;
        case kParamEdge:
            program.edge = value;
            edgeValue = value;
            engine.edgeTarget.store(edgeTargetFor(value), relaxed);
            break;
        case kParamBias:
            program.bias = value;
            biasValue = value;
            engine.biasTarget.store(unitTarget(value), relaxed);
            break;
        case kParamMaster:
            program.master = value;
            masterValue = value;
            engine.masterTarget.store(masterTargetFor(value), relaxed);
            break;
    }
}

float EffectCore::getParameter(int32_t index) const {
    switch (index) {
        case kParamType:
            return static_cast<float>(engine.currentType.load(relaxed) * 0.25);
        case kParamGain:
            return gainValue;
        case kParamEdge:
            return edgeValue;
        case kParamBias:
            return biasValue;
        case kParamMaster:
            return masterValue;
        default:
            return 0.0f;
    }
}

float EffectCore::masterLevel() const {
    return engine.masterTarget.load(relaxed);
}

int32_t EffectCore::shaperType() const {
    return engine.currentType.load(relaxed);
}
