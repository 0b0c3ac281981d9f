#include <pmmintrin.h>

#include "dsp/filter_kernels.h"
#include "dsp/oversampling.h"

namespace {

inline __m128 multiplyAdd(__m128 sum, __m128 a, __m128 b) {
    return _mm_add_ps(sum, _mm_mul_ps(a, b));
}

/// Totals of four accumulators, lane k of the result holding (s0 + s1) + (s2 + s3) of
/// accumulator k: two rounds of pairwise horizontal addition.
inline __m128 totalsOf(__m128 a0, __m128 a1, __m128 a2, __m128 a3) {
    return _mm_hadd_ps(_mm_hadd_ps(a0, a1), _mm_hadd_ps(a2, a3));
}

}  // namespace

void upsampleFrameSse3(const float* historyLeft, const float* historyRight, const float* rows, float* outLeft,
                       float* outRight) {
    // Four phases at a time for both channels: eight independent accumulators share
    // each history load and each coefficient load.
    for (int phase = 0; phase < kOversampling; phase += 4) {
        const float* row0 = rows + kUpsampleRowLength * phase;
        const float* row1 = row0 + kUpsampleRowLength;
        const float* row2 = row1 + kUpsampleRowLength;
        const float* row3 = row2 + kUpsampleRowLength;
        __m128 l0 = _mm_setzero_ps(), l1 = l0, l2 = l0, l3 = l0;
        __m128 r0 = l0, r1 = l0, r2 = l0, r3 = l0;
        for (int i = 0; i < kHistoryFrames; i += 4) {
            const __m128 hl = _mm_load_ps(historyLeft + i);
            const __m128 hr = _mm_load_ps(historyRight + i);
            const __m128 c0 = _mm_load_ps(row0 + i);
            const __m128 c1 = _mm_load_ps(row1 + i);
            const __m128 c2 = _mm_load_ps(row2 + i);
            const __m128 c3 = _mm_load_ps(row3 + i);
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

void decimateFrameSse3(const float* oversampledLeft, const float* oversampledRight, const float* coefficients,
                       float& left, float& right) {
    __m128 sumLeft = _mm_setzero_ps();
    __m128 sumRight = _mm_setzero_ps();
    for (int i = 0; i < kOversampledLength; i += 4) {
        const __m128 c = _mm_load_ps(coefficients + i);
        sumLeft = multiplyAdd(sumLeft, _mm_load_ps(oversampledLeft + i), c);
        sumRight = multiplyAdd(sumRight, _mm_load_ps(oversampledRight + i), c);
    }
    const __m128 pairs = _mm_hadd_ps(sumLeft, sumRight);
    const __m128 totals = _mm_hadd_ps(pairs, pairs);
    left = _mm_cvtss_f32(totals);
    right = _mm_cvtss_f32(_mm_shuffle_ps(totals, totals, _MM_SHUFFLE(1, 1, 1, 1)));
}
