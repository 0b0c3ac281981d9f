#include "dsp/render_loop.h"

#include <cstring>

#include "dsp/filter_kernels.h"
#include "dsp/oversampling.h"
#include "dsp/platform.h"
#include "dsp/shapers.h"

namespace {

constexpr double kControlSmoothing = 0.02;  // per host frame, at every sample rate

/// One step of a two-stage one-pole smoother. Both stages are kept as floats; the
/// second is computed from the first before its rounding, and returned unrounded.
inline double smoothStep(float target, float& stage1, float& stage2) {
    const double first = stage1 + kControlSmoothing * (static_cast<double>(target) - stage1);
    const double second = stage2 + kControlSmoothing * (first - stage2);
    stage1 = static_cast<float>(first);
    stage2 = static_cast<float>(second);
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

struct ShaperControls {
    float drive;
    float bias;
    float master;
    float edge;
    float rateFactor;
};

inline void shapeFrame(int32_t type, ShaperState& state, const ShaperControls& c, float* left, float* right) {
    switch (type) {
        case kShaperStandard:
            shapeStandard(state.doubles, c.drive, c.bias, c.master, left, right, c.edge, c.rateFactor);
            break;
        case kShaperTube:
            shapeTube(state.doubles, c.drive, c.bias, c.master, left, right, c.edge, state.words, c.rateFactor);
            break;
        case kShaperFrizz:
            shapeFrizz(state.doubles, c.drive, c.bias, c.master, left, right, state.words, c.edge, c.rateFactor);
            break;
        case kShaperWater:
            shapeWater(state.doubles, c.drive, c.bias, c.master, left, right, state.words, c.edge);
            break;
        default:
            break;  // unshaped: the chain stays linear
    }
}

}  // namespace

void settleSmoothers(OversamplingEngine& engine) {
    engine.gainSmooth1 = engine.gainSmooth2 = engine.gainTarget.load(std::memory_order_relaxed);
    engine.biasSmooth1 = engine.biasSmooth2 = engine.biasTarget.load(std::memory_order_relaxed);
    engine.edgeSmooth1 = engine.edgeSmooth2 = engine.edgeTarget.load(std::memory_order_relaxed);
    engine.masterSmooth1 = engine.masterSmooth2 = engine.masterTarget.load(std::memory_order_relaxed);
}

void clearEngine(OversamplingEngine& engine) {
    // Each channel's half lies in one block starting at the left pointer.
    std::memset(engine.inputHistory[0], 0, 2 * kHistoryFrames * sizeof(float));
    std::memset(engine.oversampledBuffer[0], 0, 2 * kOversampledLength * sizeof(float));
    engine.writeIndex = 0;
    engine.shaperState = ShaperState{};
}

void renderFrames(OversamplingEngine& engine, const float* inLeft, const float* inRight, float* outLeft,
                  float* outRight, int32_t frames) {
    if (frames <= 0) return;
    const ScopedDenormalFlush flushDenormals;
    constexpr auto relaxed = std::memory_order_relaxed;
    OversamplingEngine& e = engine;

    for (int32_t t = 0; t < frames; ++t) {
        // The mode is read once per frame, so gain law and shaper always agree.
        const int32_t type = e.currentType.load(relaxed);
        ShaperControls controls;
        const double gain = smoothStep(e.gainTarget.load(relaxed), e.gainSmooth1, e.gainSmooth2);
        controls.drive = driveFor(type, gain);
        controls.master = static_cast<float>(smoothStep(e.masterTarget.load(relaxed), e.masterSmooth1, e.masterSmooth2));
        controls.edge = static_cast<float>(smoothStep(e.edgeTarget.load(relaxed), e.edgeSmooth1, e.edgeSmooth2));
        controls.bias = static_cast<float>(smoothStep(e.biasTarget.load(relaxed), e.biasSmooth1, e.biasSmooth2));
        controls.rateFactor = e.rateFactor.load(relaxed);

        // Read this frame's input before any output is written: they may share memory.
        const int32_t w = e.writeIndex;
        e.inputHistory[0][w] = inLeft[t];
        e.inputHistory[1][w] = inRight ? inRight[t] : 0.0f;

        // The circular rotation is built into the tables: the history is always read
        // from slot 0 and the coefficient windows start at aligned offsets.
        const int32_t rotation = (kHistoryFrames - w) & (kHistoryFrames - 1);
        const float* upsampleRows =
            e.upsampleTable + kUpsampleBlockLength * (rotation & 3) + 4 * (rotation >> 2);
        float* frameLeft = e.oversampledBuffer[0] + kOversampling * w;
        float* frameRight = e.oversampledBuffer[1] + kOversampling * w;
        upsampleFrameSse3(e.inputHistory[0], e.inputHistory[1], upsampleRows, frameLeft, frameRight);

        shapeFrame(type, e.shaperState, controls, frameLeft, frameRight);

        float left;
        float right;
        decimateFrameSse3(e.oversampledBuffer[0], e.oversampledBuffer[1],
                          e.downsampleTable + kOversampling * rotation, left, right);
        e.writeIndex = (w + 1) & (kHistoryFrames - 1);

        outLeft[t] = static_cast<float>(left * e.kernelGain);
        if (outRight) outRight[t] = static_cast<float>(right * e.kernelGain);
    }
}
