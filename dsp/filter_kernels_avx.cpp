// AVX kernels: an 8-wide register holds the same four positions of the left and the
// right channel, so one multiply and one add serve both, and each half of the
// register keeps the four-lane grouping of its channel. Compiled for AVX function by
// function; called only after the CPU has been checked.
#include <immintrin.h>

#include "dsp/filter_kernels.h"
#include "dsp/oversampling.h"

#define OMBRELUX_AVX __attribute__((target("avx")))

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

/// Adds one slot of the window (16 positions of both channels) to each frame's sum.
template <int Count, typename EpochOf>
OMBRELUX_AVX inline void accumulateSlot(__m256* sum, const float* const* coefficients, int slot, EpochOf epochOf) {
    for (int q = 0; q < kOversampling; q += 4) {
        const int position = kOversampling * slot + q;
        for (int j = 0; j < Count; ++j)
            sum[j] = multiplyAdd(sum[j], _mm256_load_ps(epochOf(j) + stereoIndex(0, position)),
                                 bothChannels(coefficients[j] + position));
    }
}

template <int Count>
OMBRELUX_AVX void decimateBatchAvx(const float* current, const float* previous, const float* downsampleTable,
                                   int firstSlot, float* left, float* right) {
    __m256 sum[Count];
    const float* coefficients[Count];
    for (int j = 0; j < Count; ++j) {
        sum[j] = _mm256_setzero_ps();
        coefficients[j] = downsampleTable + kOversampling * ((kHistoryFrames - firstSlot - j) & (kHistoryFrames - 1));
    }
    // Slots up to the batch's first frame are this epoch's for every frame, slots past
    // its last frame the previous epoch's; only the batch's own slots differ by frame.
    int slot = 0;
    for (; slot <= firstSlot; ++slot)
        accumulateSlot<Count>(sum, coefficients, slot, [current](int) { return current; });
    for (; slot < firstSlot + Count; ++slot)
        accumulateSlot<Count>(sum, coefficients, slot,
                              [&](int j) { return slot <= firstSlot + j ? current : previous; });
    for (; slot < kHistoryFrames; ++slot)
        accumulateSlot<Count>(sum, coefficients, slot, [previous](int) { return previous; });

    for (int j = 0; j < Count; ++j) {
        __m256 totals = _mm256_hadd_ps(sum[j], sum[j]);
        totals = _mm256_hadd_ps(totals, totals);
        left[j] = _mm256_cvtss_f32(totals);
        right[j] = _mm_cvtss_f32(_mm256_extractf128_ps(totals, 1));
    }
}

OMBRELUX_AVX void decimateFramesAvx(const float* current, const float* previous, const float* downsampleTable,
                                    int firstSlot, int count, float* left, float* right) {
    checkDecimateFrames(current, previous, downsampleTable, firstSlot, count, left, right);
    switch (count) {
        case 1: return decimateBatchAvx<1>(current, previous, downsampleTable, firstSlot, left, right);
        case 2: return decimateBatchAvx<2>(current, previous, downsampleTable, firstSlot, left, right);
        case 3: return decimateBatchAvx<3>(current, previous, downsampleTable, firstSlot, left, right);
        default: return decimateBatchAvx<4>(current, previous, downsampleTable, firstSlot, left, right);
    }
}

static_assert(kDecimationBatch == 4, "decimateFramesAvx instantiates batches of 1 to 4");

}  // namespace

const FilterKernelSet& avxFilterKernels() {
    static const FilterKernelSet kernels{"avx", upsampleFrameAvx, decimateFramesAvx};
    return kernels;
}
