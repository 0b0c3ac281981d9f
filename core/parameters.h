// The five parameters: their order, their texts, and the normalised 0..1 values
// every format hands to the effect.
#pragma once

#include <cstdint>

#include "core/plugin_facts.h"

enum ParameterIndex : int32_t {
    kParamType = 0,
    kParamGain = 1,
    kParamEdge = 2,
    kParamBias = 3,
    kParamMaster = 4,
};

/// The order a program applies its values in: Type first, so the mode is chosen
/// before its targets move, Master last.
constexpr ParameterIndex kProgramApplyOrder[kNumParams] = {kParamType, kParamGain, kParamBias, kParamEdge,
                                                           kParamMaster};

/// Gain, Edge and Bias are shown to users as their normalised value times this.
constexpr float kDisplayScale = 100.0f;

constexpr bool isParameterIndex(int32_t index) {
    return index >= 0 && index < kNumParams;
}

/// "Type", "Gain", ...; null outside 0..4.
const char* parameterName(int32_t index);
/// The unit a host shows beside the value: "dB" for Master; the others label
/// themselves with their name. Null outside 0..4.
const char* parameterLabel(int32_t index);
/// "Standard", "Tube", "Frizz", "Water" by ShaperType; null for any other value.
const char* shaperTypeName(int32_t type);
