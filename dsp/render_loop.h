// The render loop: per input frame, step the parameter smoothers, raise the frame
// to 16x, shape it, and decimate back to the host rate.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/filter_kernels.h"
#include "dsp/shaper_state.h"
#include "dsp/shapers.h"
#include "dsp/smoothed_control.h"

/// Everything the render loop reads and writes. The targets, `currentType` and
/// `rateFactor` are written by the parameter side on any thread and read afresh at
/// every frame; relaxed atomics give plain aligned 32-bit loads and stores on x86.
/// Everything else belongs to the audio thread (and to resume).
struct OversamplingEngine {
    std::atomic<int32_t> currentType{kShaperStandard};

    SmoothedControl controls[kSmoothedCount];  // by SmoothedSlot

    std::atomic<float> rateFactor{1.0f};

    // Circular buffers, both channels interleaved by fours (see stereoIndex). Slot
    // `writeIndex` of the history holds the newest frame. The oversampled ring keeps
    // two epochs of 32 frames: the current one, being filled slot by slot, and the
    // one before it, so a batch of frames can be decimated after all of them have
    // been shaped. Frame slot s of an epoch occupies floats 32 s to 32 s + 31.
    float* inputHistory = nullptr;             // 64 floats
    float* oversampledRing[2] = {nullptr, nullptr};  // [0] current epoch, [1] previous; 1024 floats each
    float* shapedFrame = nullptr;              // 32 floats: the frame the shaper rewrites, left 16 then right 16
    const float* upsampleTable = nullptr;
    const float* downsampleTable = nullptr;
    double kernelGain = 0.0;
    const FilterKernelSet* filterKernels = nullptr;

    int32_t writeIndex = 0;
    ShaperState shaperState{};
    TubeDriveValues tubeKept;  // a pure function of the drive's bits: a resume may leave it
};

/// Sets every smoothing stage to its target, so nothing glides.
void settleSmoothers(OversamplingEngine& engine);

/// Clears the history, both epochs of the oversampled ring, the write position and
/// the shaper state. Leaves smoothers, targets and tables alone. Allocates nothing.
void clearEngine(OversamplingEngine& engine);

/// Renders `frames` frames. The left input and output are required; a null right
/// input is silence and a null right output is not written. Input and output may
/// share memory. Nothing happens for `frames` <= 0. Real-time safe: no allocation,
/// no locks, no I/O; runs with subnormals flushed to zero and restores the caller's
/// floating-point control word.
void renderFrames(OversamplingEngine& engine, const float* inLeft, const float* inRight, float* outLeft,
                  float* outRight, int32_t frames);
