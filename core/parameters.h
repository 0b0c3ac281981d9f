// The five parameters: one table of what each is, which every format reads (the
// VST texts and display, the LV2 ports, their values and the bundle's Turtle),
// and the laws that turn the normalised 0..1 values into the engine's targets.
#pragma once

#include <array>
#include <cstdint>

#include "core/plugin_facts.h"
#include "core/programs.h"
#include "dsp/shaper_state.h"
#include "dsp/smoothed_control.h"

/// The VST parameter index. Hosts store it in sessions and automation: frozen.
enum ParameterIndex : int32_t {
    kParamType = 0,
    kParamGain = 1,
    kParamEdge = 2,
    kParamBias = 3,
    kParamMaster = 4,
};

/// How users see a value, and so how an LV2 control port carries it: the ports show
/// what the VST display shows where that maps back exactly.
enum class DisplayLaw {
    ModeName,  // the selected mode's name; the port holds the mode number
    Percent,   // the normalised value times 100, on the port too
    Decibels,  // the target level in dB; the port stays normalised, the curve having no exact inverse
};

/// Gain, Edge and Bias are shown to users as their normalised value times this.
constexpr float kDisplayScale = 100.0f;

/// "Standard", "Tube", "Frizz", "Water", by ShaperType.
constexpr const char* kShaperTypeNames[kShaperTypeCount] = {"Standard", "Tube", "Frizz", "Water"};

/// 0..1 onto the engine's target of a smoothed control.
using TargetLaw = float (*)(float normalised);
/// Gain and Bias: 0..1 onto 0.000001..1, never exactly 0.
float unitTarget(float normalised);
/// Edge: 0..1 onto 0.01..1.
float edgeTarget(float normalised);
/// Master: a straight line in decibels from -60 dB at 0.1 to 0 dB at 1; below 0.1,
/// linear in amplitude down to -140 dB at 0, so the level never reaches 0.
float masterTarget(float normalised);
/// Type: four equal ranges of 0..1 select the modes; 1 itself is the last mode.
/// Values the conversion cannot take (NaN, or far below 0) select no mode at all.
int32_t shaperTypeFor(float normalised);

struct ParameterInfo {
    const char* name;        // the VST name, and the LV2 port's unless portName says more
    const char* label;       // the VST label: the unit, or the name where there is none
    const char* symbol;      // the LV2 port symbol; sessions store it: frozen
    const char* portName;    // the LV2 port name
    float portMinimum;       // the LV2 port's range, in port values
    float portMaximum;
    DisplayLaw display;
    const char* const* labels;  // enumeration labels by port value, or null
    int32_t labelCount;
    const char* comment;        // how the port value reads, where the name cannot say it; or null
    float EffectProgram::*programField;  // where a program keeps the value
    int32_t applyRank;          // when a program applies it: Type first, so the mode is chosen
                                // before its targets move, Master last
    int32_t smoothed;           // the engine's SmoothedSlot, or -1 for Type, which selects the mode
    TargetLaw target;           // null for Type
};

/// Indexed by ParameterIndex.
constexpr ParameterInfo kParameters[kNumParams] = {
    {"Type", "Type", "type", "Type", 0.0f, kShaperTypeCount - 1, DisplayLaw::ModeName, kShaperTypeNames,
     kShaperTypeCount, nullptr, &EffectProgram::type, 0, -1, nullptr},
    {"Gain", "Gain", "gain", "Gain", 0.0f, kDisplayScale, DisplayLaw::Percent, nullptr, 0, nullptr,
     &EffectProgram::gain, 1, kSmoothedGain, unitTarget},
    {"Edge", "Edge", "edge", "Edge", 0.0f, kDisplayScale, DisplayLaw::Percent, nullptr, 0, nullptr,
     &EffectProgram::edge, 3, kSmoothedEdge, edgeTarget},
    {"Bias", "Bias", "bias", "Bias", 0.0f, kDisplayScale, DisplayLaw::Percent, nullptr, 0, nullptr,
     &EffectProgram::bias, 2, kSmoothedBias, unitTarget},
    {"Master", "dB", "master", "Master (-140 to 0 dB)", 0.0f, 1.0f, DisplayLaw::Decibels, nullptr, 0,
     "0 is -140 dB, 0.1 is -60 dB, 1 is 0 dB: from 0.1 up a straight line in decibels, below 0.1 linear in "
     "amplitude.",
     &EffectProgram::master, 4, kSmoothedMaster, masterTarget},
};

constexpr bool isParameterIndex(int32_t index) {
    return index >= 0 && index < kNumParams;
}

constexpr std::array<ParameterIndex, kNumParams> programApplyOrder() {
    std::array<ParameterIndex, kNumParams> order{};
    for (int32_t index = 0; index < kNumParams; ++index)
        order[kParameters[index].applyRank] = static_cast<ParameterIndex>(index);
    return order;
}
/// The order a program applies its values in (see applyRank).
constexpr std::array<ParameterIndex, kNumParams> kProgramApplyOrder = programApplyOrder();

constexpr bool eachRankAndSlotOnce() {
    bool rankTaken[kNumParams] = {};
    bool slotTaken[kSmoothedCount] = {};
    int32_t modeSelectors = 0;
    for (const ParameterInfo& p : kParameters) {
        if (p.applyRank < 0 || p.applyRank >= kNumParams || rankTaken[p.applyRank]) return false;
        rankTaken[p.applyRank] = true;
        if (p.smoothed < 0) {
            modeSelectors += 1;
            continue;
        }
        if (p.smoothed >= kSmoothedCount || slotTaken[p.smoothed]) return false;
        slotTaken[p.smoothed] = true;
    }
    return modeSelectors == 1;
}
static_assert(eachRankAndSlotOnce());
static_assert(kProgramApplyOrder[0] == kParamType && kProgramApplyOrder[kNumParams - 1] == kParamMaster);

/// "Type", "Gain", ...; null outside 0..4.
const char* parameterName(int32_t index);
/// The unit a host shows beside the value: "dB" for Master; the others label
/// themselves with their name. Null outside 0..4.
const char* parameterLabel(int32_t index);
/// "Standard", "Tube", "Frizz", "Water" by ShaperType; null for any other value.
const char* shaperTypeName(int32_t type);
