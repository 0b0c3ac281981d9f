#include "host/commands/render_engine.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/commands/aligned_output.h"
#include "host/common/child_process.h"
#include "host/formats/plugin_limits.h"

namespace {

constexpr int kStereo = 2;
// Long enough for any parameter glide a plug-in would make: ours take a few
// milliseconds, slow ones a few hundred.
constexpr double kSettleSeconds = 1.0;
// How long the start of the output is held back in case the plug-in's delay
// changes once audio runs.
constexpr double kDelayWatchSeconds = 0.5;

/// One buffer per plug-in channel, and the array of pointers the process call takes.
class PlanarBuffers {
public:
    PlanarBuffers(int channels, int frames)
        : storage_(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames))) {
        for (auto& channel : storage_) {
            pointers_.push_back(channel.data());
        }
    }
    float** pointers() { return pointers_.data(); }
    float* channel(int index) { return pointers_[static_cast<std::size_t>(index)]; }
    int count() const { return static_cast<int>(storage_.size()); }
    void clear() {
        for (auto& channel : storage_) {
            std::fill(channel.begin(), channel.end(), 0.0f);
        }
    }

private:
    std::vector<std::vector<float>> storage_;
    std::vector<float*> pointers_;
};

/// Keeps the effect switched on for the length of one render, also when a write fails.
class SwitchedOn {
public:
    explicit SwitchedOn(Plugin& plugin) : plugin_(plugin) { plugin_.activate(); }
    ~SwitchedOn() { plugin_.deactivate(); }
    SwitchedOn(const SwitchedOn&) = delete;
    SwitchedOn& operator=(const SwitchedOn&) = delete;

private:
    Plugin& plugin_;
};

std::string countOf(int count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

void spreadToInputs(const float* interleaved, int fileChannels, int64_t frames, PlanarBuffers& inputs) {
    inputs.clear();
    for (int input = 0; input < inputs.count(); ++input) {
        // A mono file feeds every input; a stereo file its two channels to the first two.
        const int source = fileChannels == 1 ? 0 : input;
        if (source >= fileChannels) {
            continue;
        }
        float* destination = inputs.channel(input);
        for (int64_t frame = 0; frame < frames; ++frame) {
            destination[frame] = interleaved[frame * fileChannels + source];
        }
    }
}

void gatherFromOutputs(PlanarBuffers& outputs, int fileChannels, int64_t frames, float* interleaved) {
    if (fileChannels == 1 && outputs.count() >= kStereo) {
        const float* left = outputs.channel(0);
        const float* right = outputs.channel(1);
        for (int64_t frame = 0; frame < frames; ++frame) {
            interleaved[frame] = (left[frame] + right[frame]) * 0.5f;
        }
        return;
    }
    for (int channel = 0; channel < fileChannels; ++channel) {
        const float* source = outputs.channel(channel);
        for (int64_t frame = 0; frame < frames; ++frame) {
            interleaved[frame * fileChannels + channel] = source[frame];
        }
    }
}

/// Runs `frames` frames of silence through the plug-in in blocks of its block size.
void runOnSilence(Plugin& plugin, PlanarBuffers& inputs, PlanarBuffers& outputs, int64_t frames) {
    inputs.clear();
    for (int64_t done = 0; done < frames;) {
        const auto block = static_cast<int>(std::min<int64_t>(plugin.maxBlockFrames(), frames - done));
        outputs.clear();
        plugin.process(inputs.pointers(), outputs.pointers(), block);
        callReturned();
        done += block;
    }
}

}  // namespace

void checkChannelLayout(int fileChannels, const Plugin& plugin) {
    if (fileChannels < 1 || fileChannels > kStereo) {
        throw std::runtime_error("only mono and stereo audio can be rendered, not " +
                                 countOf(fileChannels, "channel"));
    }
    const PluginDescription description = plugin.description();
    const int inputs = description.audioInputs;
    const int outputs = description.audioOutputs;
    if (inputs < 1 || outputs < 1) {
        throw std::runtime_error("the plug-in has " + countOf(inputs, "input") + " and " +
                                 countOf(outputs, "output") + "; it cannot process a file");
    }
    if (fileChannels == kStereo && (inputs < kStereo || outputs < kStereo)) {
        throw std::runtime_error("the plug-in has " + countOf(inputs, "input") + " and " +
                                 countOf(outputs, "output") + "; a stereo file needs two of each");
    }
    if (const std::string refusal = plugin.whyCannotProcess(); !refusal.empty()) {
        throw std::runtime_error(refusal);
    }
}

RenderReport renderThrough(Plugin& plugin, AudioSource& source, AudioSink& sink, const RenderSettings& settings) {
    const int channels = source.channels();
    checkChannelLayout(channels, plugin);
    const PluginDescription description = plugin.description();
    const int blockSize = plugin.maxBlockFrames();
    const auto blockSamples = static_cast<std::size_t>(blockSize) * static_cast<std::size_t>(channels);
    std::vector<float> fileBlock(blockSamples);
    std::vector<float> resultBlock(blockSamples);
    PlanarBuffers inputs(description.audioInputs, blockSize);
    PlanarBuffers outputs(description.audioOutputs, blockSize);

    SwitchedOn switchedOn(plugin);
    const int64_t settleFrames = settings.settleFrames >= 0
                                     ? settings.settleFrames
                                     : static_cast<int64_t>(kSettleSeconds * plugin.sampleRate());
    if (settleFrames > 0) {
        runOnSilence(plugin, inputs, outputs, settleFrames);
        // Switching off and on clears what the silence left in the plug-in's audio
        // state; the settled settings stay.
        plugin.deactivate();
        plugin.activate();
    }

    RenderReport report;
    report.latency = plugin.latency();
    checkPluginDelay(plugin, plugin.statedLatency());
    const bool compensate = settings.compensateLatency;
    const auto holdFrames = static_cast<int64_t>(kDelayWatchSeconds * plugin.sampleRate());
    AlignedOutput output(sink, channels, compensate ? report.latency : 0, compensate ? holdFrames : 0);
    int64_t silenceFed = 0;
    const int64_t totalFrames = source.frames();
    int64_t framesConsumed = 0;
    bool inputEnded = false;

    for (;;) {
        const int64_t read = inputEnded ? 0 : source.read(fileBlock.data(), blockSize);
        inputEnded = inputEnded || read < blockSize;
        const int64_t silence =
            compensate ? std::clamp<int64_t>(output.delay() - silenceFed, 0, blockSize - read) : 0;
        std::fill_n(fileBlock.begin() + read * channels, silence * channels, 0.0f);
        silenceFed += silence;
        const int64_t frames = read + silence;
        if (frames == 0) {
            break;
        }

        spreadToInputs(fileBlock.data(), channels, frames, inputs);
        outputs.clear();
        plugin.process(inputs.pointers(), outputs.pointers(), static_cast<int>(frames));
        callReturned();
        gatherFromOutputs(outputs, channels, frames, resultBlock.data());
        framesConsumed += read;

        // Read afresh after every block: some plug-ins know their delay only once
        // audio runs, and others announce a change (a VST 2.4 plug-in through
        // audioMasterIOChanged, an LV2 plug-in in its latency port).
        const int delay = plugin.latency();
        if (delay != report.latency) {
            checkPluginDelay(plugin, plugin.statedLatency());
            if (!compensate || output.delayOpen()) {
                report.latency = delay;
                output.changeDelay(delay);
            } else if (!report.latencyChangedLate) {
                report.latencyChangedLate = true;
                report.lateLatency = delay;
            }
        }
        output.add(resultBlock.data(), frames, framesConsumed);

        if (settings.onProgress && totalFrames > 0) {
            settings.onProgress(static_cast<double>(framesConsumed) / static_cast<double>(totalFrames));
        }
    }
    output.finish(framesConsumed);
    report.framesWritten = output.framesWritten();
    return report;
}
