// Runs a stream of audio through a prepared plug-in instance the way a sequencer's
// offline export does: switch on, feed blocks through the replacing process call,
// switch off; by default with the plug-in's reported delay taken out.
#pragma once

#include <cstdint>
#include <functional>

#include "host/audio_stream.h"
#include "host/plugin_instance.h"

struct RenderSettings {
    /// Feed the delay's worth of silence after the input and drop as much from the
    /// start of the output, so that output and input line up and have one length.
    bool compensateLatency = true;
    /// Called after each block with the fraction of the input consumed so far.
    std::function<void(double)> onProgress;
};

struct RenderReport {
    int64_t framesWritten = 0;
    VstInt32 latency = 0;
};

/// Throws std::runtime_error, with the reason, when a file with `fileChannels`
/// channels cannot go through this plug-in. A mono file feeds every input and is
/// written back as the mean of the first two outputs; a stereo file needs two
/// inputs and two outputs.
void checkChannelLayout(int fileChannels, const PluginInstance& instance);

/// Expects the instance's sample rate and block size already set (the block size is
/// the most frames it is given at once) and its program and parameters chosen. The
/// output has as many channels as the source.
RenderReport renderThrough(PluginInstance& instance, AudioSource& source, AudioSink& sink,
                           const RenderSettings& settings);
