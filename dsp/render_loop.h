// The render loop: per input frame, step the parameter smoothers, raise the frame
// to 16x, shape it, and decimate back to the host rate.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/filter_kernels.h"
#include "dsp/oversampling.h"
#include "dsp/shaper_stages.h"
#include "dsp/shaper_state.h"
#include "dsp/smoothed_control.h"

/// Frames rendered stage by stage together: each stage runs over the whole batch
/// before the next begins, so the powers and sines of the batch's frames go through
/// the vector kernels in one pass. It divides the 32 frames of an epoch.
constexpr int kRenderBatch = 8;
static_assert(kHistoryFrames % kRenderBatch == 0 && kRenderBatch % kDecimationBatch == 0);

/// The working memory of one batch, made once with the engine. Frame j's samples sit
/// at kFrameSamples * j; the values of the batch's k-th Tube (or Water) frame at
/// kFrameSamples * k of the Tube (or Water) arrays, so that a vector pass covers
/// only frames of its mode. Every array is whole cache lines.
struct FrameBatch {
    alignas(64) float samples[kRenderBatch * kFrameSamples];  // oversampled, then shaped in place
    alignas(64) double powers[kRenderBatch * kFrameSamples];  // Tube: each power's base, then the power
    alignas(64) double exponents[kRenderBatch * kFrameSamples];  // Tube: the frame's drive
    alignas(64) double phases[kRenderBatch * kFrameSamples];  // Water: the sines' arguments
    alignas(64) double amplitudes[kRenderBatch * kFrameSamples];
    alignas(64) double sines[kRenderBatch * kFrameSamples];
    ShaperControls controls[kRenderBatch];
    TubeCall tubeCalls[kRenderBatch];
    WaterCall waterCalls[kRenderBatch];
    int32_t types[kRenderBatch];
    int32_t vectorSlots[kRenderBatch];  // where the frame's values sit in powers or phases
};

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
    FrameBatch* batch = nullptr;               // scratch, in a block of its own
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
