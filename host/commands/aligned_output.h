// The plug-in's output stream on its way to the sink with the plug-in's delay taken
// out: the first `delay` frames dropped, and never more frames written than the
// input had, so that output and input line up and have one length. Some plug-ins
// report their delay only once audio runs, so the start of the stream is held back
// for a while, during which the delay may still change.
#pragma once

#include <cstdint>
#include <vector>

#include "host/audio_files/audio_stream.h"

class AlignedOutput {
public:
    /// `holdFrames`: how much of the start is kept back before the delay is final.
    AlignedOutput(AudioSink& sink, int channels, int64_t delay, int64_t holdFrames);

    /// True while a change of the delay can still be taken into account.
    bool delayOpen() const { return holding_; }
    int64_t delay() const { return delay_; }
    /// Takes a new delay while the start is still held back; ignored after.
    void changeDelay(int64_t delay);

    /// `frames` frames of plug-in output, after `inputFrames` input frames in all
    /// have gone in (silence fed after the input does not count).
    void add(const float* interleaved, int64_t frames, int64_t inputFrames);
    /// Writes what is still held back.
    void finish(int64_t inputFrames);

    int64_t framesWritten() const { return written_; }

private:
    void release(int64_t inputFrames);
    void pass(const float* interleaved, int64_t frames, int64_t inputFrames);

    AudioSink& sink_;
    int channels_;
    int64_t delay_;
    int64_t holdFrames_;
    bool holding_;
    std::vector<float> held_;
    int64_t toDrop_ = 0;
    int64_t written_ = 0;
};
