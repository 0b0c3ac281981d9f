#include "core/programs.h"

#include <cstring>

#include "core/effect_core.h"

namespace {

struct FactoryProgram {
    const char* name;
    float gain;
    float bias;
    float edge;
    float master;
    float type;
};

constexpr FactoryProgram kFactoryPrograms[kNumPrograms] = {
    {"Mild Saturation", 0.16f, 0.5f, 0.14f, 0.8f, 0.0f},
    {"Full Drive", 1.0f, 0.5f, 1.0f, 0.8f, 0.0f},
    {"Powered Attack", 1.0f, 0.0f, 0.01f, 0.5f, 0.0f},
    {"Hard Rock", 1.0f, 0.8f, 0.35f, 0.85f, 0.25f},
    {"Smoky Tube", 0.25f, 1.0f, 0.1f, 1.0f, 0.25f},
    {"Tingly", 0.2f, 1.0f, 0.1f, 0.95f, 0.5f},
    {"Yet Another Drive", 1.0f, 0.7f, 0.05f, 0.9f, 0.5f},
    {"Buggy One", 1.0f, 0.2f, 1.0f, 0.75f, 0.75f},
};

}  // namespace

void loadFactoryPrograms(EffectProgram* programs) {
    for (int i = 0; i < kNumPrograms; ++i) {
        const FactoryProgram& factory = kFactoryPrograms[i];
        EffectProgram& program = programs[i];
        program.gain = factory.gain;
        program.bias = factory.bias;
        program.edge = factory.edge;
        program.master = factory.master;
        program.type = factory.type;
        storeProgramName(program, factory.name);
    }
}

void storeProgramName(EffectProgram& program, const char* source) {
    std::strncpy(program.name, source, kProgramNameSize - 1);
    program.name[kProgramNameSize - 1] = '\0';
}

float programValue(const EffectProgram& program, int32_t index) {
    switch (index) {
        case kParamType:
            return program.type;
        case kParamGain:
            return program.gain;
        case kParamEdge:
            return program.edge;
        case kParamBias:
            return program.bias;
        case kParamMaster:
            return program.master;
        default:
            return 0.0f;
    }
}

void EffectCore::selectProgram(int32_t program) {
    if (!isProgramIndex(program)) return;
    current = program;
    // Applied through setParameter, which writes each value back into the same record.
    const EffectProgram values = programs[program];
    for (const ParameterIndex index : kProgramApplyOrder) setParameter(index, programValue(values, index));
}

void EffectCore::renameCurrentProgram(const char* name) {
    storeProgramName(programs[current], name);
}
