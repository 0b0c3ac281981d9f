// Audio files read and written through libsndfile, as 32-bit float frames.
#pragma once

#include <sndfile.h>

#include <filesystem>

#include "host/audio_stream.h"

class SoundFileReader : public AudioSource {
public:
    /// Throws std::runtime_error naming the file and the reason it cannot be read.
    explicit SoundFileReader(const std::filesystem::path& path);
    ~SoundFileReader() override;

    SoundFileReader(const SoundFileReader&) = delete;
    SoundFileReader& operator=(const SoundFileReader&) = delete;

    int channels() const override { return info_.channels; }
    double sampleRate() const override { return info_.samplerate; }
    int64_t frames() const override { return info_.frames; }
    int64_t read(float* interleaved, int64_t maxFrames) override;
    int format() const { return info_.format; }

private:
    std::filesystem::path path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
};

class SoundFileWriter : public AudioSink {
public:
    /// Writes into an open file descriptor, which stays open; `shownPath` is the name
    /// used in messages. Throws std::runtime_error if libsndfile refuses the format.
    SoundFileWriter(int descriptor, const std::filesystem::path& shownPath, int format, int channels,
                    int sampleRate);
    ~SoundFileWriter() override;

    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    void write(const float* interleaved, int64_t frames) override;
    /// Completes the file (headers, codec flush); throws if that fails.
    void finish();
    /// Samples beyond full scale that a fixed-point format had to clip.
    int64_t clippedSamples() const { return clipped_; }

private:
    std::filesystem::path shownPath_;
    int channels_;
    bool countsClipping_;
    int64_t clipped_ = 0;
    SNDFILE* file_ = nullptr;
};

/// Writes a whole signal to `path` at once, through a temporary file.
void writeSoundFile(const std::filesystem::path& path, const std::vector<float>& interleaved, int channels,
                    int sampleRate, int format);
