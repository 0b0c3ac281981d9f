#include "dsp/render_loop.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "dsp/contract.h"
#include "dsp/oversampling.h"
#include "dsp/platform.h"
#include "dsp/render_stages.h"

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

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
                    engine.batch && engine.upsampleTable && engine.downsampleTable && engine.filterKernels);
    OMBRELUX_ASSERT(engine.writeIndex >= 0 && engine.writeIndex < kHistoryFrames);
    const ScopedFloatingPointMode floatingPointMode;
    OversamplingEngine& e = engine;
    FrameBatch& b = *e.batch;

    for (int32_t t = 0; t < frames;) {
        // A batch stays within one epoch, so the frames it decimates find every
        // older slot either in the current epoch or untouched in the previous one.
        const int32_t firstSlot = e.writeIndex;
        const int32_t count = std::min({kRenderBatch, frames - t, kHistoryFrames - firstSlot});

        // All inputs of the batch are read before any of its outputs is written:
        // input and output may share memory.
        oversampleBatch(e, b, inLeft + t, inRight ? inRight + t : nullptr, count);
        evaluateTubePowers(e, b, count);
        runRecurrences(e, b, count);
        finishWaterFrames(b, count);
        decimateBatch(e, b, firstSlot, count, outLeft + t, outRight ? outRight + t : nullptr);
        if (e.writeIndex == 0) std::swap(e.oversampledRing[0], e.oversampledRing[1]);
        t += count;
    }
}
