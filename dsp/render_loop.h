// The render loop: per input frame, step the parameter smoothers, raise the frame
// to 16x, shape it, and decimate back to the host rate.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/shaper_state.h"

/// Everything the render loop reads and writes. The targets, `currentType` and
/// `rateFactor` are written by the parameter side on any thread and read afresh at
/// every frame; relaxed atomics give plain aligned 32-bit loads and stores on x86.
/// Everything else belongs to the audio thread (and to resume).
struct OversamplingEngine {
    std::atomic<int32_t> currentType{kShaperStandard};

    std::atomic<float> gainTarget{0.0f};
    float gainSmooth1 = 0.0f;
    float gainSmooth2 = 0.0f;
    std::atomic<float> biasTarget{0.0f};
    float biasSmooth1 = 0.0f;
    float biasSmooth2 = 0.0f;
    std::atomic<float> masterTarget{0.0f};
    float masterSmooth1 = 0.0f;
    float masterSmooth2 = 0.0f;
    std::atomic<float> edgeTarget{0.0f};
    float edgeSmooth1 = 0.0f;
    float edgeSmooth2 = 0.0f;

    std::atomic<float> rateFactor{1.0f};

    // Circular buffers: slot s of the history holds one frame, entries 16 s to
    // 16 s + 15 of the oversampled buffer the same frame at 16x. Left and right
    // point into one block each; the tables are built once and never change.
    float* inputHistory[2] = {nullptr, nullptr};
    float* oversampledBuffer[2] = {nullptr, nullptr};
    const float* upsampleTable = nullptr;
    const float* downsampleTable = nullptr;
    double kernelGain = 0.0;

    int32_t writeIndex = 0;
    ShaperState shaperState{};
};

/// Sets every smoothing stage to its target, so nothing glides. Order: gain, bias,
/// edge, master.
void settleSmoothers(OversamplingEngine& engine);

/// Clears the history, the oversampled buffer, the write position and the shaper
/// state. Leaves smoothers, targets and tables alone. Allocates nothing.
void clearEngine(OversamplingEngine& engine);

/// Renders `frames` frames. The left input and output are required; a null right
/// input is silence and a null right output is not written. Input and output may
/// share memory. Nothing happens for `frames` <= 0. Real-time safe: no allocation,
/// no locks, no I/O; runs with subnormals flushed to zero and restores the caller's
/// floating-point control word.
void renderFrames(OversamplingEngine& engine, const float* inLeft, const float* inRight, float* outLeft,
                  float* outRight, int32_t frames);
