#include <pmmintrin.h>

#include "dsp/filter_kernels.h"
#include "dsp/oversampling.h"

namespace {

inline __m128 multiplyAdd(__m128 sum, __m128 a, __m128 b) {
    return _mm_add_ps(sum, _mm_mul_ps(a, b));
}

/// Lane k of the result: (s0 + s1) + (s2 + s3) of accumulator k, by two rounds of
/// pairwise horizontal addition.
inline __m128 totalsOf(__m128 a0, __m128 a1, __m128 a2, __m128 a3) {
    return _mm_hadd_ps(_mm_hadd_ps(a0, a1), _mm_hadd_ps(a2, a3));
}

void upsampleFrameSse3(const float* history, const float* rows, float* outLeft, float* outRight) {
    checkUpsampleFrame(history, rows, outLeft, outRight);
    // Four phases at a time for both channels: eight independent accumulators share
    // each history load and each coefficient load.
    for (int phase = 0; phase < kOversampling; phase += 4) {
        const float* row = rows + kUpsampleRowLength * phase;
        __m128 l0 = _mm_setzero_ps(), l1 = l0, l2 = l0, l3 = l0;
        __m128 r0 = l0, r1 = l0, r2 = l0, r3 = l0;
        for (int slot = 0; slot < kHistoryFrames; slot += 4) {
            const __m128 hl = _mm_load_ps(history + stereoIndex(0, slot));
            const __m128 hr = _mm_load_ps(history + stereoIndex(1, slot));
            const __m128 c0 = _mm_load_ps(row + slot);
            const __m128 c1 = _mm_load_ps(row + kUpsampleRowLength + slot);
            const __m128 c2 = _mm_load_ps(row + 2 * kUpsampleRowLength + slot);
            const __m128 c3 = _mm_load_ps(row + 3 * kUpsampleRowLength + slot);
            l0 = multiplyAdd(l0, hl, c0);
            l1 = multiplyAdd(l1, hl, c1);
            l2 = multiplyAdd(l2, hl, c2);
            l3 = multiplyAdd(l3, hl, c3);
            r0 = multiplyAdd(r0, hr, c0);
            r1 = multiplyAdd(r1, hr, c1);
            r2 = multiplyAdd(r2, hr, c2);
            r3 = multiplyAdd(r3, hr, c3);
        }
        _mm_store_ps(outLeft + phase, totalsOf(l0, l1, l2, l3));
        _mm_store_ps(outRight + phase, totalsOf(r0, r1, r2, r3));
    }
}

/// Adds one slot of the window (16 positions of both channels) to each frame's sums.
template <int Count, typename EpochOf>
inline void accumulateSlot(__m128* sumLeft, __m128* sumRight, const float* const* coefficients, int slot,
                           EpochOf epochOf) {
    for (int q = 0; q < kOversampling; q += 4) {
        const int position = kOversampling * slot + q;
        for (int j = 0; j < Count; ++j) {
            const __m128 c = _mm_load_ps(coefficients[j] + position);
            sumLeft[j] = multiplyAdd(sumLeft[j], _mm_load_ps(epochOf(j) + stereoIndex(0, position)), c);
            sumRight[j] = multiplyAdd(sumRight[j], _mm_load_ps(epochOf(j) + stereoIndex(1, position)), c);
        }
    }
}

// The frames of a batch run side by side (2 x Count independent accumulators), so
// the adds of one dot product no longer wait on each other.
template <int Count>
void decimateBatchSse3(const float* current, const float* previous, const float* downsampleTable, int firstSlot,
                       float* left, float* right) {
    __m128 sumLeft[Count], sumRight[Count];
    const float* coefficients[Count];
    for (int j = 0; j < Count; ++j) {
        sumLeft[j] = sumRight[j] = _mm_setzero_ps();
        coefficients[j] = downsampleTable + kOversampling * ((kHistoryFrames - firstSlot - j) & (kHistoryFrames - 1));
    }
    // Slots up to the batch's first frame are this epoch's for every frame, slots past
    // its last frame the previous epoch's; only the batch's own slots differ by frame.
    int slot = 0;
    for (; slot <= firstSlot; ++slot)
        accumulateSlot<Count>(sumLeft, sumRight, coefficients, slot, [current](int) { return current; });
    for (; slot < firstSlot + Count; ++slot)
        accumulateSlot<Count>(sumLeft, sumRight, coefficients, slot,
                              [&](int j) { return slot <= firstSlot + j ? current : previous; });
    for (; slot < kHistoryFrames; ++slot)
        accumulateSlot<Count>(sumLeft, sumRight, coefficients, slot, [previous](int) { return previous; });

    for (int j = 0; j < Count; ++j) {
        const __m128 pairs = _mm_hadd_ps(sumLeft[j], sumRight[j]);
        const __m128 totals = _mm_hadd_ps(pairs, pairs);
        left[j] = _mm_cvtss_f32(totals);
        right[j] = _mm_cvtss_f32(_mm_shuffle_ps(totals, totals, _MM_SHUFFLE(1, 1, 1, 1)));
    }
}

void decimateFramesSse3(const float* current, const float* previous, const float* downsampleTable, int firstSlot,
                        int count, float* left, float* right) {
    checkDecimateFrames(current, previous, downsampleTable, firstSlot, count, left, right);
    switch (count) {
        case 1: return decimateBatchSse3<1>(current, previous, downsampleTable, firstSlot, left, right);
        case 2: return decimateBatchSse3<2>(current, previous, downsampleTable, firstSlot, left, right);
        case 3: return decimateBatchSse3<3>(current, previous, downsampleTable, firstSlot, left, right);
        default: return decimateBatchSse3<4>(current, previous, downsampleTable, firstSlot, left, right);
    }
}

static_assert(kDecimationBatch == 4, "decimateFramesSse3 instantiates batches of 1 to 4");

}  // namespace

const FilterKernelSet& sse3FilterKernels() {
    static const FilterKernelSet kernels{"sse3", upsampleFrameSse3, decimateFramesSse3};
    return kernels;
}
