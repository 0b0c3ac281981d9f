/*
 * Converts between control port values and normalised values, with the formula chosen by the
 * display law in the parameter table. Towards the core a value is clamped first; the way back
 * neither clamps nor rounds.
 */
#include "lv2/port_values.h"

#include <cmath>

#include "core/parameters.h"

namespace {

constexpr float kTypeStep = 1.0f / kShaperTypeCount;  // 0.25: exact in binary

float clampToRange(float value, PortRange range) {
    // NaN fails both comparisons below and would come out unclamped.
    if (std::isnan(value)) return range.minimum;
    return value < range.minimum ? range.minimum : value > range.maximum ? range.maximum : value;
}

}  // namespace

PortRange portRange(int32_t parameter) {
    if (!isParameterIndex(parameter)) return {0.0f, 1.0f};
    return {kParameters[parameter].portMinimum, kParameters[parameter].portMaximum};
}

float normalisedFromPort(int32_t parameter, float portValue) {
    const float v = clampToRange(portValue, portRange(parameter));
    if (!isParameterIndex(parameter)) return v;
    switch (kParameters[parameter].display) {
        case DisplayLaw::ModeName:
            // Rounding picks the nearest mode: 2.6 becomes 3 and gives 0.75.
            return std::round(v) * kTypeStep;
        case DisplayLaw::Percent:
            // Divided in double and rounded to float only at the end: 25 gives 0.25.
            return static_cast<float>(static_cast<double>(v) / kDisplayScale);
        case DisplayLaw::Decibels:
            break;
    }
    return v;
}

float portFromNormalised(int32_t parameter, float normalised) {
    if (!isParameterIndex(parameter)) return normalised;
    switch (kParameters[parameter].display) {
        case DisplayLaw::ModeName:
            return normalised / kTypeStep;
        case DisplayLaw::Percent:
            return normalised * kDisplayScale;
        case DisplayLaw::Decibels:
            break;
    }
    return normalised;
}
