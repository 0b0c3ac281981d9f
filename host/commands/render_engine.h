// Runs a stream of audio through a prepared plug-in the way a sequencer's offline
// export does: switch on, let the settings settle, feed blocks through it, switch off; by default with the plug-in's reported delay
// taken out.
#pragma once

#include <cstdint>
#include <functional>

#include "host/audio_files/audio_stream.h"
#include "host/formats/plugin.h"

struct RenderSettings {
    /// Feed the delay's worth of silence after the input and drop as much from the
    /// start of the output, so that output and input line up and have one length.
    bool compensateLatency = true;
    /// Frames of silence run through the plug-in before the input, after which it is
    /// switched off and on again: plug-ins glide towards new settings, and the
    /// glide must be over before the first sample of the input, not heard in it.
    /// Negative: a second's worth at the plug-in's sample rate.
    int64_t settleFrames = -1;
    /// Called after each block with the fraction of the input consumed so far.
    std::function<void(double)> onProgress;
};

struct RenderReport {
    int64_t framesWritten = 0;
    /// The delay in force: the one compensated, unless it changed too late.
    int latency = 0;
    /// Set when the plug-in changed its delay after the start of the output was
    /// written: the output from there on is shifted by the difference.
    bool latencyChangedLate = false;
    int lateLatency = 0;
};

/// Throws std::runtime_error, with the reason, when a file with `fileChannels`
/// channels cannot go through this plug-in. A mono file feeds every input and is
/// written back as the mean of the first two outputs; a stereo file needs two
/// inputs and two outputs.
void checkChannelLayout(int fileChannels, const Plugin& plugin);

/// Expects the plug-in prepared (its sample rate, and the most frames it is given at
/// once) and its program and parameters chosen. The
/// output has as many channels as the source. Throws std::runtime_error if the
/// plug-in reports an absurd delay.
RenderReport renderThrough(Plugin& plugin, AudioSource& source, AudioSink& sink,
                           const RenderSettings& settings);
