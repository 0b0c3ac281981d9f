/*
 * Holds the factory presets and reads or writes program records, finding a parameter's field
 * through the member pointer in kParameters.
 */
#include "core/programs.h"

#include <cstring>

#include "core/parameters.h"

namespace {

// Values are positional in EffectProgram's field order, where bias precedes edge, unlike the
// parameter indices. A type of 0.25 becomes 0.25 * 4 = mode 1.
constexpr EffectProgram kFactoryPrograms[kNumPrograms] = {
    // gain  bias   edge   master type
    {0.16f, 0.5f, 0.14f, 0.8f, 0.0f, "Mild Saturation"},
    {1.0f, 0.5f, 1.0f, 0.8f, 0.0f, "Full Drive"},
    {1.0f, 0.0f, 0.01f, 0.5f, 0.0f, "Powered Attack"},
    {1.0f, 0.8f, 0.35f, 0.85f, 0.25f, "Hard Rock"},
    {0.25f, 1.0f, 0.1f, 1.0f, 0.25f, "Smoky Tube"},
    {0.2f, 1.0f, 0.1f, 0.95f, 0.5f, "Tingly"},
    {1.0f, 0.7f, 0.05f, 0.9f, 0.5f, "Yet Another Drive"},
    {1.0f, 0.2f, 1.0f, 0.75f, 0.75f, "Buggy One"},
};

}  // namespace

void loadFactoryPrograms(EffectProgram* programs) {
    for (int i = 0; i < kNumPrograms; ++i) programs[i] = kFactoryPrograms[i];
}

void storeProgramName(EffectProgram& program, const char* source) {
    std::strncpy(program.name, source, kProgramNameSize - 1);
    // strncpy adds no terminator when the source has 23 characters or more, so the last byte is
    // set here.
    program.name[kProgramNameSize - 1] = '\0';
}

float programValue(const EffectProgram& program, int32_t index) {
    return isParameterIndex(index) ? program.*kParameters[index].programField : 0.0f;
}
