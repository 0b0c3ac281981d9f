// AVX kernels: an 8-wide register holds the same four positions of the left and the
// right channel, so one multiply and one add serve both, and each half of the
// register keeps the four-lane grouping of its channel. Compiled for AVX function by
// function; called only after the CPU has been checked.
#include <immintrin.h>

#include "dsp/filter_kernels.h"
#include "dsp/oversampling.h"

#define OMBRELUX_AVX __attribute__((target("avx")))
#define OMBRELUX_DECIMATE_TARGET OMBRELUX_AVX
#include "dsp/decimate_batch.h"

namespace {

OMBRELUX_AVX inline __m256 multiplyAdd(__m256 sum, __m256 a, __m256 b) {
    return _mm256_add_ps(sum, _mm256_mul_ps(a, b));
}

/// The same four coefficients for both channels.
OMBRELUX_AVX inline __m256 bothChannels(const float* coefficients) {
    return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(coefficients));
}

/// [left totals of a0..a3 | right totals of a0..a3], each (s0 + s1) + (s2 + s3):
/// AVX's horizontal add works within each 128-bit half.
OMBRELUX_AVX inline __m256 totalsOf(__m256 a0, __m256 a1, __m256 a2, __m256 a3) {
    return _mm256_hadd_ps(_mm256_hadd_ps(a0, a1), _mm256_hadd_ps(a2, a3));
}

OMBRELUX_AVX void upsampleFrameAvx(const float* history, const float* rows, float* outLeft, float* outRight) {
    checkUpsampleFrame(history, rows, outLeft, outRight);
    // Eight phases at a time: eight independent accumulators, each for both channels.
    for (int phase = 0; phase < kOversampling; phase += 8) {
        const float* row = rows + kUpsampleRowLength * phase;
        __m256 sum[8];
        for (__m256& s : sum) s = _mm256_setzero_ps();
        for (int slot = 0; slot < kHistoryFrames; slot += 4) {
            const __m256 h = _mm256_load_ps(history + stereoIndex(0, slot));
            for (int k = 0; k < 8; ++k) sum[k] = multiplyAdd(sum[k], h, bothChannels(row + kUpsampleRowLength * k + slot));
        }
        const __m256 low = totalsOf(sum[0], sum[1], sum[2], sum[3]);
        const __m256 high = totalsOf(sum[4], sum[5], sum[6], sum[7]);
        _mm_store_ps(outLeft + phase, _mm256_castps256_ps128(low));
        _mm_store_ps(outRight + phase, _mm256_extractf128_ps(low, 1));
        _mm_store_ps(outLeft + phase + 4, _mm256_castps256_ps128(high));
        _mm_store_ps(outRight + phase + 4, _mm256_extractf128_ps(high, 1));
    }
}

/// Four positions of the left and the right channel in one 8-wide register.
struct AvxLanes {
    using Sum = __m256;
    OMBRELUX_AVX static Sum zero() { return _mm256_setzero_ps(); }
    OMBRELUX_AVX static void add(Sum& sum, const float* epoch, const float* coefficients, int position) {
        sum = multiplyAdd(sum, _mm256_load_ps(epoch + stereoIndex(0, position)), bothChannels(coefficients + position));
    }
    OMBRELUX_AVX static void totals(const Sum& sum, float& left, float& right) {
        __m256 both = _mm256_hadd_ps(sum, sum);
        both = _mm256_hadd_ps(both, both);
        left = _mm256_cvtss_f32(both);
        right = _mm_cvtss_f32(_mm256_extractf128_ps(both, 1));
    }
};

}  // namespace

const FilterKernelSet& avxFilterKernels() {
    static const FilterKernelSet kernels{"avx", upsampleFrameAvx, decimateFramesWith<AvxLanes>};
    return kernels;
}
