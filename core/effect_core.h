// The effect without any plug-in format: the parameters and the values they keep,
// the program table, and the signal engine with the memory it runs in. Each format
// wraps one of these and turns its host's requests into the calls below.
#pragma once

#include <cstdint>
#include <memory>

#include "core/parameters.h"
#include "core/programs.h"
#include "dsp/contract.h"
#include "dsp/platform.h"
#include "dsp/render_loop.h"

class EffectCore {
public:
    /// Fills the program table with the factory programs, selects program 0, builds
    /// the engine's tables and clears it; the rate is 44100 Hz.
    EffectCore();
    ~EffectCore();
    EffectCore(const EffectCore&) = delete;
    EffectCore& operator=(const EffectCore&) = delete;

    /// False when memory could not be acquired; such an object must not reach a host.
    bool isReady() const;

    /// Clears the engine's history and shaper memory; smoothers and targets stay.
    void clear();
    void setSampleRate(float rate);
    /// Renders `frames` frames; see renderFrames. Real-time safe.
    void render(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t frames);

    /// Stores a normalised value in the current program and the effect and derives
    /// the engine's target. Any other index is ignored.
    void setParameter(int32_t index, float value);
    /// The value kept for the host; for Type the selected mode's value, not the one set.
    float getParameter(int32_t index) const;
    /// The engine's current target of a smoothed parameter (for Master the linear
    /// level, not the smoothed one); 0 for Type and any other index.
    float targetOf(int32_t index) const;
    /// The selected mode; outside 0..3 when a Type value selected none.
    int32_t shaperType() const;

    /// Makes `program` current and applies its five values through setParameter in
    /// kProgramApplyOrder. Any index outside the table is ignored.
    void selectProgram(int32_t program);
    int32_t currentProgram() const { return current; }
    void renameCurrentProgram(const char* name);
    const EffectProgram& programRecord(int32_t index) const {
        OMBRELUX_ASSERT(isProgramIndex(index));
        return programs[index];
    }

    /// Runs the filters with another instruction set; all give the same output.
    /// For tests and benchmarks; not while audio runs.
    void useFilterKernels(const FilterKernelSet& kernels) { engine.filterKernels = &kernels; }
    /// Read-only view for tests, benchmarks and diagnostics.
    const OversamplingEngine& engineState() const { return engine; }
    /// The engine itself, for benchmarks and tests that run the render loop's stages
    /// one by one. Not while audio runs.
    OversamplingEngine& engineForStages() { return engine; }

private:
    float keptValues[kNumParams] = {};  // by ParameterIndex, as set; Type's is not read

    int32_t current = 0;
    std::unique_ptr<EffectProgram[]> programs;
    AlignedFloatBlock historyBlock;      // 64 floats: both channels, interleaved
    AlignedFloatBlock oversampledBlock;  // two epochs of 1024 floats
    AlignedFloatBlock batchBlock;        // the engine's FrameBatch: a batch's scratch
    AlignedFloatBlock tableBlock;        // 5120 floats: interpolator table, then decimator table

    OversamplingEngine engine;
};
