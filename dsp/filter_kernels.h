// The two inner loops of the oversampling chain, in three instruction sets with
// identical results. Every dot product is formed in single precision as four
// interleaved partial sums (partial k takes the positions k mod 4, each accumulated
// from position 0 upward, starting from +0) combined as (s0 + s1) + (s2 + s3). The
// scalar kernels spell that grouping out and are the oracle the vector ones are
// tested against bit for bit. All kernels are real-time safe: no allocation, no
// locks, no library calls. Stereo data is interleaved by fours (see stereoIndex).
//
// Circular order: the history and each epoch of the oversampled ring are read in
// slot order 0..31; the rotation that the circular position needs is built into the
// coefficient tables, so every window starts at a 16-byte boundary and nothing wraps.
#pragma once

#include "dsp/contract.h"
#include "dsp/oversampling.h"

struct FilterKernelSet {
    const char* name;

    /// One frame of the 16x interpolator for both channels: `history` holds the 32
    /// history slots interleaved (64 floats, 32-byte aligned); `rows` points at the
    /// 32-entry window of phase row 0 in the rotated table block, row p 64 floats on.
    /// Writes 16 samples to each of `outLeft` and `outRight` (16-byte aligned).
    /// `current` and `previous` below are 32-byte aligned too.
    void (*upsampleFrame)(const float* history, const float* rows, float* outLeft, float* outRight);

    /// Decimates `count` (1 to 4) consecutive frames whose oversampled samples sit in
    /// slots `firstSlot` to `firstSlot + count - 1` of the current epoch `current`
    /// (firstSlot + count <= 32). Frame j reads slots 0..firstSlot + j of `current`
    /// and the rest of the 32-frame window from the previous epoch `previous`, in slot
    /// order, against the 512 coefficients from `downsampleTable + 16 * rotation`.
    /// Writes the unscaled results to `left[j]` and `right[j]`.
    void (*decimateFrames)(const float* current, const float* previous, const float* downsampleTable, int firstSlot,
                           int count, float* left, float* right);
};

/// The preconditions above, checked where contracts are.
inline void checkUpsampleFrame(const float* history, const float* rows, const float* outLeft,
                               const float* outRight) {
    OMBRELUX_ASSERT(history && rows && outLeft && outRight);
    OMBRELUX_ASSERT(isAlignedTo(history, 32) && isAlignedTo(rows, 16));
    OMBRELUX_ASSERT(isAlignedTo(outLeft, 16) && isAlignedTo(outRight, 16));
    OMBRELUX_ASSERT(floatsApart(outLeft, outRight, kOversampling));
}

inline void checkDecimateFrames(const float* current, const float* previous, const float* downsampleTable,
                                int firstSlot, int count, const float* left, const float* right) {
    OMBRELUX_ASSERT(current && previous && downsampleTable && left && right);
    OMBRELUX_ASSERT(isAlignedTo(current, 32) && isAlignedTo(previous, 32) && isAlignedTo(downsampleTable, 16));
    OMBRELUX_ASSERT(count >= 1 && count <= kDecimationBatch);
    OMBRELUX_ASSERT(firstSlot >= 0 && firstSlot + count <= kHistoryFrames);
    OMBRELUX_ASSERT(floatsApart(left, right, count));
}

/// Plain C++, one lane at a time.
const FilterKernelSet& scalarFilterKernels();
/// 4-wide SSE3; every x86-64 machine this plug-in supports has it.
const FilterKernelSet& sse3FilterKernels();
/// 8-wide AVX with both channels in one register. Only on CPUs with AVX.
const FilterKernelSet& avxFilterKernels();
/// The fastest set this CPU runs; chosen once.
const FilterKernelSet& bestFilterKernels();
