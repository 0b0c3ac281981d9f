/*
 * Fills the effect's program records from a constant table of presets, and selects, renames and
 * reads those records. loadFactoryPrograms copies the table rows into them; setProgram then sends
 * one record's values to the effect through setParameter. Renaming and name reading work on the
 * record that currentProgram gives, while indexes passed in are checked by isProgramIndex before
 * they reach the array.
 */
#include "shell/programs.h"

#include <cstring>

#include "shell/brontel.h"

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

bool isProgramIndex(VstInt32 index) {
    return index >= 0 && index < kNumPrograms;
}

}  // namespace

// The array must hold at least kNumPrograms records; each is overwritten, name included.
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
    // strncpy adds no terminator when the source fills the count, so the last byte is set
    // separately; longer names are cut.
    std::strncpy(program.name, source, kProgramNameSize - 1);
    program.name[kProgramNameSize - 1] = '\0';
}

void Brontel::setProgram(VstInt32 program) {
    if (!isProgramIndex(program)) return;
    // The index moves first so that the write-backs below land in the newly selected record, not
    // the previous one.
    curProgram = program;
    // Applied through setParameter, which writes each value back into the same record.
    const EffectProgram values = programs[program];
    setParameter(kParamType, values.type);
    setParameter(kParamGain, values.gain);
    setParameter(kParamBias, values.bias);
    setParameter(kParamEdge, values.edge);
    setParameter(kParamMaster, values.master);
}

void Brontel::setProgramName(char* name) {
    storeProgramName(currentProgram(), name);
}

void Brontel::getProgramName(char* name) {
    std::strcpy(name, currentProgram().name);
}

bool Brontel::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text) {
    if (!isProgramIndex(index)) return false;
    std::strcpy(text, programs[index].name);
    return true;
}
