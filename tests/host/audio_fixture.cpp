/*
 * Builds decaying two-partial tones in memory and moves audio to and from disk through libsndfile.
 * Samples lie interleaved, frame after frame, as sf_writef_float and sf_readf_float expect, and
 * Audio::frames() turns their number back into the frame count passed to the library. Failures are
 * reported through GoogleTest.
 */
#include "audio_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
constexpr double kBaseFrequency = 220.0;
constexpr double kDecayPerSecond = 3.0;
}  // namespace

Audio testSignal(int channels, int sampleRate, int64_t frames) {
    Audio audio{channels, sampleRate, {}};
    for (int64_t frame = 0; frame < frames; ++frame) {
        const double t = static_cast<double>(frame) / sampleRate;
        for (int channel = 0; channel < channels; ++channel) {
            // Channel 0 sounds at 220 * 1 * 1.5 = 330 Hz and channel 1 at 660 Hz.
            const double frequency = kBaseFrequency * (channel + 1) * 1.5;
            const double tone = std::sin(2 * std::numbers::pi * frequency * t) +
                                0.3 * std::sin(2 * std::numbers::pi * frequency * 3.01 * t);
            // The two sines sum to at most 1.3, so the peak stays below 0.7 * 1.3 = 0.91 and
            // integer formats do not clip.
            audio.samples.push_back(static_cast<float>(0.7 * std::exp(-kDecayPerSecond * t) * tone));
        }
    }
    return audio;
}

void writeAudio(const std::filesystem::path& path, const Audio& audio, int format) {
    SF_INFO info{};
    info.channels = audio.channels;
    info.samplerate = audio.sampleRate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(sf_writef_float(file, audio.samples.data(), audio.frames()), audio.frames());
    sf_close(file);
}

Audio readAudio(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return {};
    }
    Audio audio{info.channels, info.samplerate, std::vector<float>(static_cast<std::size_t>(info.frames * info.channels))};
    EXPECT_EQ(sf_readf_float(file, audio.samples.data(), info.frames), info.frames);
    sf_close(file);
    return audio;
}
