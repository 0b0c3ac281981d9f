/*
 * Collects frames until enough are held or the stream finishes, then switches once and for good to
 * passing them straight on. The delay becomes a count of frames to drop at that switch, or in the
 * constructor when nothing is held.
 */
#include "host/commands/aligned_output.h"

#include <algorithm>

AlignedOutput::AlignedOutput(AudioSink& sink, int channels, int64_t delay, int64_t holdFrames)
    : sink_(sink), channels_(channels), delay_(delay), holdFrames_(holdFrames), holding_(holdFrames > 0) {
    toDrop_ = holding_ ? 0 : delay_;
}

void AlignedOutput::changeDelay(int64_t delay) {
    if (holding_) {
        delay_ = delay;
    }
}

void AlignedOutput::add(const float* interleaved, int64_t frames, int64_t inputFrames) {
    if (!holding_) {
        pass(interleaved, frames, inputFrames);
        return;
    }
    held_.insert(held_.end(), interleaved, interleaved + frames * channels_);
    if (static_cast<int64_t>(held_.size()) / channels_ >= holdFrames_) {
        release(inputFrames);
    }
}

void AlignedOutput::finish(int64_t inputFrames) {
    if (holding_) {
        release(inputFrames);
    }
}

void AlignedOutput::release(int64_t inputFrames) {
    holding_ = false;
    toDrop_ = delay_;
    std::vector<float> held;
    held.swap(held_);
    pass(held.data(), static_cast<int64_t>(held.size()) / channels_, inputFrames);
}

void AlignedOutput::pass(const float* interleaved, int64_t frames, int64_t inputFrames) {
    const int64_t dropped = std::min(toDrop_, frames);
    toDrop_ -= dropped;
    // With delay 100 and 256 frames in and out, 100 are dropped and 156 written. If 256 more come
    // out without new input, only 256 - 156 = 100 of them are written.
    const int64_t wanted = std::min(frames - dropped, std::max<int64_t>(0, inputFrames - written_));
    if (wanted > 0) {
        sink_.write(interleaved + dropped * channels_, wanted);
        written_ += wanted;
    }
}
