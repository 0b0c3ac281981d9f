// Where the renderer takes audio from and where it puts the result: interleaved
// 32-bit float frames, so that files, memory and tests all fit behind one shape.
#pragma once

#include <cstdint>
#include <vector>

class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual int channels() const = 0;
    virtual double sampleRate() const = 0;
    /// Total number of frames, for progress reports.
    virtual int64_t frames() const = 0;
    /// Fills up to `maxFrames` frames; fewer only at the end of the stream.
    virtual int64_t read(float* interleaved, int64_t maxFrames) = 0;
};

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual void write(const float* interleaved, int64_t frames) = 0;
};

class MemorySource : public AudioSource {
public:
    MemorySource(const std::vector<float>& interleaved, int channels, double sampleRate);

    int channels() const override { return channels_; }
    double sampleRate() const override { return sampleRate_; }
    int64_t frames() const override;
    int64_t read(float* interleaved, int64_t maxFrames) override;

private:
    const std::vector<float>& samples_;
    int channels_;
    double sampleRate_;
    std::size_t position_ = 0;
};

class MemorySink : public AudioSink {
public:
    explicit MemorySink(int channels) : channels_(channels) {}
    void write(const float* interleaved, int64_t frames) override;
    const std::vector<float>& samples() const { return samples_; }

private:
    int channels_;
    std::vector<float> samples_;
};
