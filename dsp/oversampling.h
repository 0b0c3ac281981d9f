// Fixed dimensions and memory layout of the 16x oversampling chain. The prototype
// kernel spans 32 input frames at 16x; the history and each half of the oversampled
// ring hold exactly that span, which is also the latency the effect reports.
#pragma once

constexpr int kOversampling = 16;
constexpr int kHistoryFrames = 32;                                // frames in the circular history
constexpr int kKernelTaps = kOversampling * kHistoryFrames;      // 512
constexpr int kUpsampleRowLength = 2 * kHistoryFrames;           // one polyphase branch, stored twice
constexpr int kUpsampleBlockLength = kOversampling * kUpsampleRowLength;  // 1024
constexpr int kUpsampleBlocks = 4;                               // rotations by 0..3 extra taps
constexpr int kUpsampleTableLength = kUpsampleBlocks * kUpsampleBlockLength;  // 4096
constexpr int kDownsampleTableLength = 2 * kKernelTaps;          // 1024: the kernel stored twice
constexpr int kOversampledLength = kOversampling * kHistoryFrames;  // 512 per channel

// Stereo data is interleaved by fours, [L0 L1 L2 L3 R0 R1 R2 R3 L4 ...], so one
// 8-wide load holds the same four positions of both channels and one 4-wide load
// holds four positions of one channel, always 16-byte aligned.
constexpr int kStereoGroup = 8;
constexpr int stereoIndex(int channel, int position) {
    return kStereoGroup * (position >> 2) + 4 * channel + (position & 3);
}

constexpr int kHistoryLength = 2 * kHistoryFrames;          // both channels, interleaved
constexpr int kRingHalfLength = 2 * kOversampledLength;     // one epoch of 32 frames, both channels
constexpr int kRingFrameLength = 2 * kOversampling;         // one frame at 16x, both channels

// Frames are decimated in batches of up to this many, all from one epoch of 32
// frames, so that their dot products run side by side.
constexpr int kDecimationBatch = 4;
