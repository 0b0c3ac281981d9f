/*
 * Computes every output sample as a plain dot product per channel, 32 terms when upsampling and
 * 512 when decimating. Both kernels check their arguments, then feed products in ascending
 * position into LaneSums, whose grouping fixes the rounding. Nothing is kept between calls.
 */
#include "dsp/filter_kernels.h"
#include "dsp/oversampling.h"

namespace {

constexpr int kLanes = 4;

struct LaneSums {
    float lane[kLanes] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Float addition is not associative, so lane choice and order decide the last bits: position 5
    // goes to lane 1, after position 1.
    void add(int position, float product) { lane[position % kLanes] = lane[position % kLanes] + product; }
    float total() const { return (lane[0] + lane[1]) + (lane[2] + lane[3]); }
};

void upsampleFrameScalar(const float* history, const float* rows, float* outLeft, float* outRight) {
    checkUpsampleFrame(history, rows, outLeft, outRight);
    for (int phase = 0; phase < kOversampling; ++phase) {
        const float* row = rows + kUpsampleRowLength * phase;
        LaneSums left, right;
        for (int slot = 0; slot < kHistoryFrames; ++slot) {
            left.add(slot, history[stereoIndex(0, slot)] * row[slot]);
            right.add(slot, history[stereoIndex(1, slot)] * row[slot]);
        }
        outLeft[phase] = left.total();
        outRight[phase] = right.total();
    }
}

void decimateFramesScalar(const float* current, const float* previous, const float* downsampleTable, int firstSlot,
                          int count, float* left, float* right) {
    checkDecimateFrames(current, previous, downsampleTable, firstSlot, count, left, right);
    for (int j = 0; j < count; ++j) {
        const int newestSlot = firstSlot + j;
        // With newestSlot 5 the rotation is 27, so position 80, the newest frame's first sample,
        // meets table entry 512; for newestSlot 0 the mask turns 32 into 0.
        const int rotation = (kHistoryFrames - newestSlot) & (kHistoryFrames - 1);
        const float* coefficients = downsampleTable + kOversampling * rotation;
        LaneSums sumLeft, sumRight;
        for (int position = 0; position < kOversampledLength; ++position) {
            const int slot = position / kOversampling;
            // Slots after the newest one come from the previous epoch; at newestSlot 31 there are
            // none.
            const float* epoch = slot <= newestSlot ? current : previous;
            sumLeft.add(position, epoch[stereoIndex(0, position)] * coefficients[position]);
            sumRight.add(position, epoch[stereoIndex(1, position)] * coefficients[position]);
        }
        left[j] = sumLeft.total();
        right[j] = sumRight.total();
    }
}

}  // namespace

const FilterKernelSet& scalarFilterKernels() {
    static const FilterKernelSet kernels{"scalar", upsampleFrameScalar, decimateFramesScalar};
    return kernels;
}
