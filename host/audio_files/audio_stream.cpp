/*
 * Lets a render run on memory alone: the source hands out an existing vector in pieces, the sink
 * appends to its own.
 */
#include "host/audio_files/audio_stream.h"

#include <algorithm>

// Keeps a reference, not a copy, so the vector must outlive the source.
MemorySource::MemorySource(const std::vector<float>& interleaved, int channels, double sampleRate)
    : samples_(interleaved), channels_(channels), sampleRate_(sampleRate) {}

int64_t MemorySource::frames() const { return static_cast<int64_t>(samples_.size()) / channels_; }

int64_t MemorySource::read(float* interleaved, int64_t maxFrames) {
    const std::size_t available = samples_.size() - position_;
    // Counts floats, not frames: with 10 stereo floats left, a request for 8 frames copies 10 and
    // returns 5.
    const std::size_t count = std::min<std::size_t>(available, static_cast<std::size_t>(maxFrames) * channels_);
    std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(position_), count, interleaved);
    position_ += count;
    return static_cast<int64_t>(count) / channels_;
}

void MemorySink::write(const float* interleaved, int64_t frames) {
    samples_.insert(samples_.end(), interleaved, interleaved + frames * channels_);
}
