// The two inner loops of the oversampling chain. Every dot product is formed in
// single precision as four interleaved partial sums (partial k takes the positions
// k mod 4, each accumulated from position 0 upward, starting from +0) combined as
// (s0 + s1) + (s2 + s3). The SSE3 kernels and their scalar twins give identical
// bits; the scalar ones are the oracle the vector ones are tested against.
// All are real-time safe: no allocation, no locks, no library calls.
#pragma once

/// Four-lane dot product of `length` floats (a multiple of 4), in the grouping above.
float dotProduct4LaneScalar(const float* a, const float* b, int length);

/// One frame of the 16x interpolator for both channels. `historyLeft`/`historyRight`
/// are the 32 history slots, 16-byte aligned; `rows` points at the 32-entry window
/// of phase row 0 in the rotated table block (row p is 64 floats further on, also
/// 16-byte aligned). Writes 16 samples to each of `outLeft`/`outRight` (aligned).
void upsampleFrameScalar(const float* historyLeft, const float* historyRight, const float* rows, float* outLeft,
                         float* outRight);
void upsampleFrameSse3(const float* historyLeft, const float* historyRight, const float* rows, float* outLeft,
                       float* outRight);

/// One output frame of the 512-tap decimator for both channels: the dot product of
/// each channel's 512 oversampled entries with the 512-entry window `coefficients`
/// (all 16-byte aligned), not yet scaled by the kernel gain.
void decimateFrameScalar(const float* oversampledLeft, const float* oversampledRight, const float* coefficients,
                         float& left, float& right);
void decimateFrameSse3(const float* oversampledLeft, const float* oversampledRight, const float* coefficients,
                       float& left, float& right);
