// The stages of the render loop over a batch of frames: smoothing and 16x
// interpolation, Tube's powers, every mode's recurrences in frame order, Water's
// sines, and the decimation.
#include "dsp/render_stages.h"

#include <algorithm>

#include "dsp/contract.h"
#include "dsp/oversampling.h"
#include "dsp/pow_sin.h"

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

}  // namespace

namespace {

/// Smoothing, history and 16x interpolation of the batch's frame j, into its samples.
inline void oversampleFrame(OversamplingEngine& e, FrameBatch& b, int32_t j, float left, float right) {
    // The mode is read once per frame, so gain law and shaper always agree.
    b.types[j] = e.currentType.load(relaxed);
    b.controls[j] = stepControls(e, b.types[j]);

    const int32_t w = e.writeIndex;
    e.inputHistory[stereoIndex(0, w)] = left;
    e.inputHistory[stereoIndex(1, w)] = right;

    // The history is always read from slot 0; the rotation is in the table block
    // and the window's start, a multiple of 4 entries.
    const int32_t rotation = (kHistoryFrames - w) & (kHistoryFrames - 1);
    const float* rows = e.upsampleTable + kUpsampleBlockLength * (rotation & 3) + 4 * (rotation >> 2);
    float* samples = b.samples + kFrameSamples * j;
    e.filterKernels->upsampleFrame(e.inputHistory, rows, samples, samples + kShaperBlockLength);
    e.writeIndex = (w + 1) & (kHistoryFrames - 1);
}

}  // namespace

void oversampleBatch(OversamplingEngine& e, FrameBatch& b, const float* inLeft, const float* inRight,
                     int32_t count) {
    OMBRELUX_ASSERT(count >= 1 && count <= kRenderBatch && inLeft);
    for (int32_t j = 0; j < count; ++j) oversampleFrame(e, b, j, inLeft[j], inRight ? inRight[j] : 0.0f);
}

void evaluateTubePowers(OversamplingEngine& e, FrameBatch& b, int32_t count) {
    int32_t tubeFrames = 0;
    for (int32_t j = 0; j < count; ++j) {
        if (b.types[j] != kShaperTube) continue;
        const int32_t slot = tubeFrames++;
        b.vectorSlots[j] = slot;
        b.tubeCalls[j] = makeTubeCall(b.controls[j], e.tubeKept);
        const float* samples = b.samples + kFrameSamples * j;
        tubeCurveBases(b.tubeCalls[j], samples, samples + kShaperBlockLength, b.powers + kFrameSamples * slot);
        double* exponents = b.exponents + kFrameSamples * slot;
        for (int i = 0; i < kFrameSamples; ++i) exponents[i] = b.tubeCalls[j].drive;
    }
    if (tubeFrames > 0) activePowSinKernels().pow(b.powers, b.exponents, b.powers, kFrameSamples * tubeFrames);
}

void runRecurrences(OversamplingEngine& e, FrameBatch& b, int32_t count) {
    int32_t waterFrames = 0;
    for (int32_t j = 0; j < count; ++j) {
        float* left = b.samples + kFrameSamples * j;
        float* right = left + kShaperBlockLength;
        ShaperState& state = e.shaperState;
        switch (b.types[j]) {
            case kShaperStandard:
                shapeStandard(b.controls[j], left, right, state.standard);
                break;
            case kShaperTube:
                shapeTubeFromPowers(b.tubeCalls[j], b.powers + kFrameSamples * b.vectorSlots[j], left, right,
                                    state.tube);
                break;
            case kShaperFrizz:
                shapeFrizz(b.controls[j], left, right, state.frizz);
                break;
            case kShaperWater: {
                const int32_t slot = waterFrames++;
                b.vectorSlots[j] = slot;
                b.waterCalls[j] = makeWaterCall(b.controls[j]);
                advanceWaterPhases(b.waterCalls[j], left, right, state.water, b.phases + kFrameSamples * slot,
                                   b.amplitudes + kFrameSamples * slot);
                break;
            }
            default:
                break;  // unshaped: the chain stays linear
        }
    }
}

void finishWaterFrames(FrameBatch& b, int32_t count) {
    int32_t waterFrames = 0;
    for (int32_t j = 0; j < count; ++j) waterFrames += b.types[j] == kShaperWater ? 1 : 0;
    if (waterFrames == 0) return;
    // y = sin(p + sin(p) * bias * 4), bias per frame.
    const PowSinKernelSet& kernels = activePowSinKernels();
    kernels.sin(b.phases, b.sines, kFrameSamples * waterFrames);
    bool pushed = false;
    for (int32_t j = 0; j < count; ++j) {
        if (b.types[j] != kShaperWater) continue;
        const int32_t at = kFrameSamples * b.vectorSlots[j];
        pushed = pushWaterPhases(b.waterCalls[j], b.sines + at, b.phases + at) || pushed;
    }
    // A frame whose phases were not pushed gets its inner sines again, to the bit.
    if (pushed) kernels.sin(b.phases, b.sines, kFrameSamples * waterFrames);
    for (int32_t j = 0; j < count; ++j) {
        if (b.types[j] != kShaperWater) continue;
        const int32_t at = kFrameSamples * b.vectorSlots[j];
        float* left = b.samples + kFrameSamples * j;
        writeWaterOutputs(b.waterCalls[j], b.sines + at, b.amplitudes + at, left, left + kShaperBlockLength);
    }
}

void decimateBatch(OversamplingEngine& e, const FrameBatch& b, int32_t firstSlot, int32_t count, float* outLeft,
                   float* outRight) {
    OMBRELUX_ASSERT(count >= 1 && count <= kRenderBatch && firstSlot >= 0 && firstSlot + count <= kHistoryFrames);
    for (int32_t j = 0; j < count; ++j) {
        const float* left = b.samples + kFrameSamples * j;
        const float* right = left + kShaperBlockLength;
        float* slot = e.oversampledRing[0] + kRingFrameLength * (firstSlot + j);
        for (int q = 0; q < kOversampling; ++q) {
            slot[stereoIndex(0, q)] = left[q];
            slot[stereoIndex(1, q)] = right[q];
        }
    }
    for (int32_t first = 0; first < count; first += kDecimationBatch) {
        const int32_t decimated = std::min(kDecimationBatch, count - first);
        float left[kDecimationBatch];
        float right[kDecimationBatch];
        e.filterKernels->decimateFrames(e.oversampledRing[0], e.oversampledRing[1], e.downsampleTable,
                                        firstSlot + first, decimated, left, right);
        for (int32_t j = 0; j < decimated; ++j) {
            outLeft[first + j] = static_cast<float>(left[j] * e.kernelGain);
            if (outRight) outRight[first + j] = static_cast<float>(right[j] * e.kernelGain);
        }
    }
}
