// Small audio files made on the spot for the host's tests, and read back.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <vector>

struct Audio {
    int channels = 2;
    int sampleRate = 44100;
    std::vector<float> samples;  // interleaved

    int64_t frames() const { return static_cast<int64_t>(samples.size()) / channels; }
};

/// A different tone per channel with a bright attack and a decay, loud enough to
/// drive a distortion hard, so that any misplaced frame changes the result.
Audio testSignal(int channels, int sampleRate, int64_t frames);

void writeAudio(const std::filesystem::path& path, const Audio& audio, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT);

/// Reads a whole file; fails the current test (and returns no samples) if it cannot.
Audio readAudio(const std::filesystem::path& path);
