// SSE3 kernels: four positions of one channel per register; the decimator is the
// shared one of decimate_batch.h over these lanes.
#include <pmmintrin.h>

#include "dsp/filter_kernels.h"
#include "dsp/oversampling.h"

#define OMBRELUX_DECIMATE_TARGET
#include "dsp/decimate_batch.h"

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

/// Left and right in a 4-wide register each.
struct Sse3Lanes {
    struct Sum {
        __m128 left;
        __m128 right;
    };
    static Sum zero() { return {_mm_setzero_ps(), _mm_setzero_ps()}; }
    static void add(Sum& sum, const float* epoch, const float* coefficients, int position) {
        const __m128 c = _mm_load_ps(coefficients + position);
        sum.left = multiplyAdd(sum.left, _mm_load_ps(epoch + stereoIndex(0, position)), c);
        sum.right = multiplyAdd(sum.right, _mm_load_ps(epoch + stereoIndex(1, position)), c);
    }
    static void totals(const Sum& sum, float& left, float& right) {
        const __m128 pairs = _mm_hadd_ps(sum.left, sum.right);
        const __m128 both = _mm_hadd_ps(pairs, pairs);
        left = _mm_cvtss_f32(both);
        right = _mm_cvtss_f32(_mm_shuffle_ps(both, both, _MM_SHUFFLE(1, 1, 1, 1)));
    }
};

}  // namespace

const FilterKernelSet& sse3FilterKernels() {
    static const FilterKernelSet kernels{"sse3", upsampleFrameSse3, decimateFramesWith<Sse3Lanes>};
    return kernels;
}
