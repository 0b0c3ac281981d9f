#include "lv2/port_values.h"

#include <cmath>

#include "core/parameters.h"
#include "dsp/shaper_state.h"

namespace {

constexpr float kLastType = kShaperTypeCount - 1;
constexpr float kTypeStep = 1.0f / kShaperTypeCount;  // 0.25: exact in binary

float clampToRange(float value, PortRange range) {
    if (std::isnan(value)) return range.minimum;
    return value < range.minimum ? range.minimum : value > range.maximum ? range.maximum : value;
}

}  // namespace

PortRange portRange(int32_t parameter) {
    switch (parameter) {
        case kParamType:
            return {0.0f, kLastType};
        case kParamGain:
        case kParamEdge:
        case kParamBias:
            return {0.0f, kDisplayScale};
        default:
            return {0.0f, 1.0f};
    }
}

float normalisedFromPort(int32_t parameter, float portValue) {
    const float v = clampToRange(portValue, portRange(parameter));
    switch (parameter) {
        case kParamType:
            return std::round(v) * kTypeStep;
        case kParamGain:
        case kParamEdge:
        case kParamBias:
            return static_cast<float>(static_cast<double>(v) / kDisplayScale);
        default:
            return v;
    }
}

float portFromNormalised(int32_t parameter, float normalised) {
    switch (parameter) {
        case kParamType:
            return normalised / kTypeStep;
        case kParamGain:
        case kParamEdge:
        case kParamBias:
            return normalised * kDisplayScale;
        default:
            return normalised;
    }
}
