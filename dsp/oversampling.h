// Fixed dimensions of the 16x oversampling chain. The prototype kernel spans 32
// input frames at 16x; the history and the oversampled buffer hold exactly that
// span, which is also the latency the effect reports.
#pragma once

constexpr int kOversampling = 16;
constexpr int kHistoryFrames = 32;                                // frames in each circular buffer
constexpr int kKernelTaps = kOversampling * kHistoryFrames;      // 512
constexpr int kUpsampleRowLength = 2 * kHistoryFrames;           // one polyphase branch, stored twice
constexpr int kUpsampleBlockLength = kOversampling * kUpsampleRowLength;  // 1024
constexpr int kUpsampleBlocks = 4;                               // rotations by 0..3 extra taps
constexpr int kUpsampleTableLength = kUpsampleBlocks * kUpsampleBlockLength;  // 4096
constexpr int kDownsampleTableLength = 2 * kKernelTaps;          // 1024: the kernel stored twice
constexpr int kOversampledLength = kOversampling * kHistoryFrames;  // 512 per channel
