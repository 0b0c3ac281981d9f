// Programs: eight named parameter sets. The table always holds the live settings
// of each program: every parameter change is written back into the current one.
#pragma once

#include "core/plugin_facts.h"

constexpr int kProgramNameSize = 24;  // 23 characters and a terminator

/// One program. `type` holds the Type value as it was set, not the mode index.
/// Which field holds which parameter, the parameter table says.
struct EffectProgram {
    float gain = 0.0f;
    float bias = 0.0f;
    float edge = 0.0f;
    float master = 1.0f;
    float type = 0.0f;
    char name[kProgramNameSize] = "Init";
};

constexpr bool isProgramIndex(int32_t index) {
    return index >= 0 && index < kNumPrograms;
}

/// Writes the eight factory programs over `programs[0..7]`.
void loadFactoryPrograms(EffectProgram* programs);

/// Copies `source` into `name`, keeping at most 23 characters and always terminating.
void storeProgramName(EffectProgram& program, const char* source);

/// The program's normalised value of one parameter (see ParameterIndex); 0 outside 0..4.
float programValue(const EffectProgram& program, int32_t index);
