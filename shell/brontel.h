// The effect object: parameters, programs, identity and lifecycle on the VST base
// classes, with the signal engine it owns.
#pragma once

#include <memory>

#include "dsp/platform.h"
#include "dsp/render_loop.h"
#include "shell/programs.h"
#include "vst/audioeffect.h"

enum ParameterIndex : VstInt32 {
    kParamType = 0,
    kParamGain = 1,
    kParamEdge = 2,
    kParamBias = 3,
    kParamMaster = 4,
};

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
    void useFilterKernels(const FilterKernelSet& kernels) { engine.filterKernels = &kernels; }

    /// Read-only views for tests, benchmarks and diagnostics.
    const OversamplingEngine& engineState() const { return engine; }
    const EffectProgram& programRecord(int index) const { return programs[index]; }

private:
    EffectProgram& currentProgram() { return programs[curProgram]; }
    void setTypeFrom(float value);

    float gainValue = 0.0f;
    float biasValue = 0.0f;
    float masterValue = 0.0f;
    float edgeValue = 0.0f;

    std::unique_ptr<EffectProgram[]> programs;
    AlignedFloatBlock historyBlock;      // 64 floats: both channels, interleaved
    AlignedFloatBlock oversampledBlock;  // two epochs of 1024 floats, then the 32-float frame being shaped
    AlignedFloatBlock tableBlock;        // 5120 floats: interpolator table, then decimator table

    OversamplingEngine engine;
};
