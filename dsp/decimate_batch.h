// The decimator written once over a vector-traits type, for the SSE3 and AVX
// kernel files. `Lanes` provides:
//   Sum                                  one frame's accumulator, both channels
//   Sum zero()
//   void add(Sum&, const float* epoch, const float* coefficients, int position)
//       adds positions position..position + 3 of both channels, times their
//       coefficients; each channel's four lanes keep positions k mod 4 apart
//   void totals(const Sum&, float& left, float& right)
//       (s0 + s1) + (s2 + s3) of each channel
// The including file defines OMBRELUX_DECIMATE_TARGET as the function attribute
// its instruction set needs (empty for the baseline), and includes this header
// once: everything is in an anonymous namespace, so no copy compiled for a wide
// instruction set can be picked by the linker for another file.
#pragma once

#include "dsp/filter_kernels.h"
#include "dsp/oversampling.h"

#ifndef OMBRELUX_DECIMATE_TARGET
#error "define OMBRELUX_DECIMATE_TARGET before including dsp/decimate_batch.h"
#endif

namespace {

/// Adds one slot of the window (16 positions of both channels) to each frame's sum.
template <class Lanes, int Count, typename EpochOf>
OMBRELUX_DECIMATE_TARGET inline void accumulateSlot(typename Lanes::Sum* sum, const float* const* coefficients,
                                                    int slot, EpochOf epochOf) {
    for (int q = 0; q < kOversampling; q += 4) {
        const int position = kOversampling * slot + q;
        for (int j = 0; j < Count; ++j) Lanes::add(sum[j], epochOf(j), coefficients[j], position);
    }
}

// The frames of a batch run side by side (Count independent accumulators per
// channel), so the adds of one dot product no longer wait on each other.
template <class Lanes, int Count>
OMBRELUX_DECIMATE_TARGET void decimateBatch(const float* current, const float* previous,
                                            const float* downsampleTable, int firstSlot, float* left, float* right) {
    typename Lanes::Sum sum[Count];
    const float* coefficients[Count];
    for (int j = 0; j < Count; ++j) {
        sum[j] = Lanes::zero();
        coefficients[j] = downsampleTable + kOversampling * ((kHistoryFrames - firstSlot - j) & (kHistoryFrames - 1));
    }
    // Slots up to the batch's first frame are this epoch's for every frame, slots past
    // its last frame the previous epoch's; only the batch's own slots differ by frame.
    int slot = 0;
    for (; slot <= firstSlot; ++slot)
        accumulateSlot<Lanes, Count>(sum, coefficients, slot, [current](int) { return current; });
    for (; slot < firstSlot + Count; ++slot)
        accumulateSlot<Lanes, Count>(sum, coefficients, slot,
                                     [&](int j) { return slot <= firstSlot + j ? current : previous; });
    for (; slot < kHistoryFrames; ++slot)
        accumulateSlot<Lanes, Count>(sum, coefficients, slot, [previous](int) { return previous; });

    for (int j = 0; j < Count; ++j) Lanes::totals(sum[j], left[j], right[j]);
}

template <class Lanes>
OMBRELUX_DECIMATE_TARGET void decimateFramesWith(const float* current, const float* previous,
                                                 const float* downsampleTable, int firstSlot, int count, float* left,
                                                 float* right) {
    checkDecimateFrames(current, previous, downsampleTable, firstSlot, count, left, right);
    switch (count) {
        case 1: return decimateBatch<Lanes, 1>(current, previous, downsampleTable, firstSlot, left, right);
        case 2: return decimateBatch<Lanes, 2>(current, previous, downsampleTable, firstSlot, left, right);
        case 3: return decimateBatch<Lanes, 3>(current, previous, downsampleTable, firstSlot, left, right);
        default: return decimateBatch<Lanes, 4>(current, previous, downsampleTable, firstSlot, left, right);
    }
}

static_assert(kDecimationBatch == 4, "decimateFramesWith instantiates batches of 1 to 4");

}  // namespace
