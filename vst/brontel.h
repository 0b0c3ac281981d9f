// The effect object: the effect's core on the VST base classes. Every request of a
// VST host is answered here from the core's parameters, programs and engine.
#pragma once

#include "core/effect_core.h"
#include "vst/audioeffect.h"

static_assert(kUniqueId == fourCharCode('c', 'j', '9', '!'));
static_assert(kProgramNameSize == kVstMaxProgNameLen);

class Brontel : public AudioEffectX {
public:
    explicit Brontel(audioMasterCallback audioMaster);
    ~Brontel() override;

    /// False when memory could not be acquired; such an object must not reach a host.
    bool isReady() const;

    void resume() override;
    void setSampleRate(float rate) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    VstInt32 getProgram() override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    bool canParameterBeAutomated(VstInt32 index) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;
    VstInt32 getVstVersion() override;
    VstPlugCategory getPlugCategory() override;

    /// Runs the filters with another instruction set; all give the same output.
    /// For tests and benchmarks; not while audio runs.
    void useFilterKernels(const FilterKernelSet& kernels) { core.useFilterKernels(kernels); }

    /// Read-only views for tests, benchmarks and diagnostics.
    const OversamplingEngine& engineState() const { return core.engineState(); }
    const EffectProgram& programRecord(int index) const { return core.programRecord(index); }

private:
    EffectCore core;
};
