#include "dsp/render_loop.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "dsp/contract.h"
#include "dsp/oversampling.h"
#include "dsp/platform.h"
#include "dsp/shapers.h"

namespace {

constexpr double kControlSmoothing = 0.02;  // per host frame, at every sample rate
constexpr auto relaxed = std::memory_order_relaxed;

/// One step of a two-stage one-pole smoother. Both stages are kept as floats; the
/// second is computed from the first before its rounding, and returned unrounded.
inline double smoothStep(SmoothedControl& control) {
    const float target = control.target.load(relaxed);
    const double first = control.stage1 + kControlSmoothing * (static_cast<double>(target) - control.stage1);
    const double second = control.stage2 + kControlSmoothing * (first - control.stage2);
    control.stage1 = static_cast<float>(first);
    control.stage2 = static_cast<float>(second);
    return second;
}

/// The selected mode's gain law, from the twice-smoothed gain before its rounding.
inline float driveFor(int32_t type, double gain) {
    switch (type) {
        case kShaperStandard:
        case kShaperFrizz:
            return static_cast<float>((gain * gain + 0.000999) * 1000.0);
        case kShaperTube:
            return static_cast<float>(1.0 - 0.85 * gain);
        case kShaperWater:
            return static_cast<float>(gain * 100.0);
        default:
            return 0.0f;  // no shaper runs
    }
}

/// This frame's smoothing step and the values the shaper gets from it.
inline ShaperControls stepControls(OversamplingEngine& e, int32_t type) {
    double smoothed[kSmoothedCount];
    for (int32_t slot = 0; slot < kSmoothedCount; ++slot) smoothed[slot] = smoothStep(e.controls[slot]);
    ShaperControls c;
    c.drive = driveFor(type, smoothed[kSmoothedGain]);  // from the gain before its rounding
    c.master = static_cast<float>(smoothed[kSmoothedMaster]);
    c.edge = static_cast<float>(smoothed[kSmoothedEdge]);
    c.bias = static_cast<float>(smoothed[kSmoothedBias]);
    c.rateFactor = e.rateFactor.load(relaxed);
    return c;
}

/// Everything of one frame up to its decimation: smoothing, history, 16x
/// interpolation, shaping, and the shaped samples into the current epoch's slot.
inline void oversampleFrame(OversamplingEngine& e, float left, float right) {
    // The mode is read once per frame, so gain law and shaper always agree.
    const int32_t type = e.currentType.load(relaxed);
    const ShaperControls controls = stepControls(e, type);

    const int32_t w = e.writeIndex;
    e.inputHistory[stereoIndex(0, w)] = left;
    e.inputHistory[stereoIndex(1, w)] = right;

    // The history is always read from slot 0; the rotation is in the table block
    // and the window's start, a multiple of 4 entries.
    const int32_t rotation = (kHistoryFrames - w) & (kHistoryFrames - 1);
    const float* rows = e.upsampleTable + kUpsampleBlockLength * (rotation & 3) + 4 * (rotation >> 2);
    float* frameLeft = e.shapedFrame;
    float* frameRight = e.shapedFrame + kOversampling;
    e.filterKernels->upsampleFrame(e.inputHistory, rows, frameLeft, frameRight);

    shapeFrame(type, e.shaperState, e.tubeKept, controls, frameLeft, frameRight);

    float* slot = e.oversampledRing[0] + kRingFrameLength * w;
    for (int q = 0; q < kOversampling; ++q) {
        slot[stereoIndex(0, q)] = frameLeft[q];
        slot[stereoIndex(1, q)] = frameRight[q];
    }
    e.writeIndex = (w + 1) & (kHistoryFrames - 1);
}

}  // namespace

void settleSmoothers(OversamplingEngine& engine) {
    for (SmoothedControl& control : engine.controls) control.stage1 = control.stage2 = control.target.load(relaxed);
}

void clearEngine(OversamplingEngine& engine) {
    OMBRELUX_ASSERT(engine.inputHistory && engine.oversampledRing[0] && engine.oversampledRing[1]);
    std::memset(engine.inputHistory, 0, kHistoryLength * sizeof(float));
    for (float* epoch : engine.oversampledRing) std::memset(epoch, 0, kRingHalfLength * sizeof(float));
    engine.writeIndex = 0;
    engine.shaperState = ShaperState{};
}

void renderFrames(OversamplingEngine& engine, const float* inLeft, const float* inRight, float* outLeft,
                  float* outRight, int32_t frames) {
    if (frames <= 0) return;
    OMBRELUX_ASSERT(inLeft && outLeft);
    OMBRELUX_ASSERT(engine.inputHistory && engine.oversampledRing[0] && engine.oversampledRing[1] &&
                    engine.shapedFrame && engine.upsampleTable && engine.downsampleTable && engine.filterKernels);
    OMBRELUX_ASSERT(engine.writeIndex >= 0 && engine.writeIndex < kHistoryFrames);
    const ScopedFloatingPointMode floatingPointMode;
    OversamplingEngine& e = engine;

    for (int32_t t = 0; t < frames;) {
        // A batch stays within one epoch, so the frames it decimates find every
        // older slot either in the current epoch or untouched in the previous one.
        const int32_t firstSlot = e.writeIndex;
        const int32_t count = std::min({kDecimationBatch, frames - t, kHistoryFrames - firstSlot});

        // All inputs of the batch are read before any of its outputs is written:
        // input and output may share memory.
        for (int32_t j = 0; j < count; ++j) oversampleFrame(e, inLeft[t + j], inRight ? inRight[t + j] : 0.0f);

        float left[kDecimationBatch];
        float right[kDecimationBatch];
        e.filterKernels->decimateFrames(e.oversampledRing[0], e.oversampledRing[1], e.downsampleTable, firstSlot,
                                        count, left, right);
        for (int32_t j = 0; j < count; ++j) {
            outLeft[t + j] = static_cast<float>(left[j] * e.kernelGain);
            if (outRight) outRight[t + j] = static_cast<float>(right[j] * e.kernelGain);
        }
        if (e.writeIndex == 0) std::swap(e.oversampledRing[0], e.oversampledRing[1]);
        t += count;
    }
}
