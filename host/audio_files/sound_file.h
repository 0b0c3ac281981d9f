// Audio files read and written through libsndfile, as 32-bit float frames.
#pragma once

#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/audio_files/audio_stream.h"

class SoundFileReader : public AudioSource {
public:
    /// Throws std::runtime_error naming the file and the reason it cannot be read.
    explicit SoundFileReader(const std::filesystem::path& path);
    ~SoundFileReader() override;

    SoundFileReader(const SoundFileReader&) = delete;
    SoundFileReader& operator=(const SoundFileReader&) = delete;

    int channels() const override { return info_.channels; }
    double sampleRate() const override { return info_.samplerate; }
    /// What the file's header promises; the decoder may deliver fewer. 0 when the
    /// file does not say (see `lengthKnown`).
    int64_t frames() const override { return lengthKnown() ? info_.frames : 0; }
    /// False for a file that does not say how long it is, such as an Ogg file
    /// whose end is missing.
    bool lengthKnown() const { return info_.frames != SF_COUNT_MAX; }
    int64_t read(float* interleaved, int64_t maxFrames) override;
    int format() const { return info_.format; }
    /// Frames delivered so far.
    int64_t framesRead() const { return framesRead_; }
    /// NaN and infinite samples among them, delivered as they are.
    int64_t nonFiniteRead() const { return nonFiniteRead_; }
    /// What the file's header says it holds, -1 where it does not say. More than
    /// `frames` for a WAV or AIFF file that ends early (libsndfile then goes by the
    /// file's length); 0 for one whose header says 0 while audio follows, which
    /// is read all the same.
    int64_t promisedFrames() const { return promised_; }
    /// Throws if the decoder delivered no audio at all from a file that promises
    /// some or does not say; whether it stopped early otherwise is for the caller
    /// to compare (`framesRead` against `promisedFrames`).
    void checkSomethingRead() const;

private:
    /// Reads a WAV or AIFF file's samples from where its header puts them to the
    /// end of the file, for a header that says there are none.
    void readWithoutHeader(int64_t offset, bool bigEndian, int64_t frames);

    std::filesystem::path path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    int64_t framesRead_ = 0;
    int64_t nonFiniteRead_ = 0;
    int64_t promised_ = -1;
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

    /// Non-finite samples (NaN, infinities) go in as they are where the format keeps
    /// them (float), and as 0 everywhere else, where a converter or an encoder would
    /// turn them into full scale or worse.
    void write(const float* interleaved, int64_t frames) override;
    /// Completes the file (headers, codec flush); throws if that fails.
    void finish();
    int64_t framesWritten() const { return framesWritten_; }
    /// Samples beyond full scale that a fixed-point format or a lossy encoder had to clip.
    int64_t clippedSamples() const { return clipped_; }
    /// Whether the format clips at full scale because its encoder is lossy.
    bool clipsForEncoder() const { return clipsForEncoder_; }
    int64_t nonFiniteSamples() const { return nonFinite_; }
    /// Whether the non-finite samples were written as 0.
    bool zeroesNonFinite() const { return zeroesNonFinite_; }

private:
    [[noreturn]] void fail(int savedErrno) const;

    std::filesystem::path shownPath_;
    int descriptor_;
    int channels_;
    bool countsClipping_;
    bool clipsForEncoder_;
    bool zeroesNonFinite_;
    int64_t framesWritten_ = 0;
    int64_t clipped_ = 0;
    int64_t nonFinite_ = 0;
    std::vector<float> cleaned_;
    std::string encoderName_;  // how a crash in the encoder is reported
    SNDFILE* file_ = nullptr;
};

/// What was written into a file: its libsndfile format and shape, and its length.
struct WrittenAudio {
    int format = 0;
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;
};

/// Reads a just-written file back to the end and throws, naming `shownPath`, if it
/// does not open or holds fewer frames than were written: encoders report some
/// write failures (a full disk under FLAC or MP3) nowhere else.
void checkReadableInFull(const std::filesystem::path& file, const std::filesystem::path& shownPath,
                         const WrittenAudio& expected);

/// Writes a whole signal to `path` at once, through a temporary file.
void writeSoundFile(const std::filesystem::path& path, const std::vector<float>& interleaved, int channels,
                    int sampleRate, int format);
