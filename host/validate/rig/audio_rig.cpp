/*
 * Builds planar buffers sized to a plug-in's inputs and outputs, fills them with signals, sends
 * them through an instance and inspects what comes back. `render` walks a copy of its input block
 * by block through `processSpan`, the one place here that calls the plug-in's processing. The
 * searches return a position or nothing, and the describe functions turn that position, read
 * against the same buffers, into report text.
 */
#include "host/validate/rig/audio_rig.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <stdexcept>


namespace {

// Tones well inside the pass band of any rate from 8 kHz on, one per channel,
// none a multiple of another, as fractions of the host rate.
constexpr double kFirstTone = 0.0113;
// Channel 0 gets 0.0113 and channel 1 gets 0.0184 of the rate: 542.4 Hz and 883.2 Hz at 48 kHz.
constexpr double kToneSpacing = 0.0071;
constexpr float kNoiseShare = 0.25f;  // of the peak; the tone takes the rest

}  // namespace

// A negative channel count becomes zero. The frame count is stored apart from the samples, so a
// buffer without channels still has a length, which `render` needs for a plug-in without inputs.
AudioBuffer::AudioBuffer(int channels, std::size_t frames, float value)
    : samples_(static_cast<std::size_t>(std::max(channels, 0)), std::vector<float>(frames, value)), frames_(frames) {}

std::vector<float*> AudioBuffer::pointersAt(std::size_t offset) {
    std::vector<float*> pointers;
    // Never an empty array: a plug-in with no inputs still gets a valid pointer.
    pointers.reserve(std::max<std::size_t>(samples_.size(), 1));
    // The pointers lead into this buffer's own storage and hold only while the buffer lives and
    // its channels are not resized.
    for (auto& samples : samples_) pointers.push_back(samples.data() + offset);
    return pointers;
}

AudioBuffer inputBufferFor(const Plugin& instance, std::size_t frames) {
    return AudioBuffer(instance.audioInputs(), frames);
}

AudioBuffer outputBufferFor(const Plugin& instance, std::size_t frames) {
    return AudioBuffer(instance.audioOutputs(), frames);
}

void fillTestSignal(AudioBuffer& buffer, SeededRandom& random, float peak) {
    // The two shares add up to `peak`: at 0.5 the tone takes 0.375 and the noise 0.125.
    const float tonePeak = peak * (1.0f - kNoiseShare);
    const float noisePeak = peak * kNoiseShare;
    for (int c = 0; c < buffer.channels(); ++c) {
        const double step = 2.0 * std::numbers::pi * (kFirstTone + kToneSpacing * c);
        auto& samples = buffer.channel(c);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const float noise = noisePeak * (2.0f * random.unit() - 1.0f);
            samples[i] = tonePeak * static_cast<float>(std::sin(step * static_cast<double>(i))) + noise;
        }
    }
}

void fillNoise(AudioBuffer& buffer, SeededRandom& random, double deviation) {
    // One draw per frame, made outside the channel loop, keeps the channels identical and the
    // number of draws independent of the channel count.
    for (std::size_t i = 0; i < buffer.frames(); ++i) {
        const auto value = static_cast<float>(deviation * random.gaussian());
        for (int c = 0; c < buffer.channels(); ++c) buffer.channel(c)[i] = value;
    }
}

void processSpan(Plugin& instance, AudioBuffer& input, AudioBuffer& output, std::size_t offset,
                 int frames) {
    // A plug-in that breaks here would be blamed for the validator's own mistake.
    if (!instance.isActive()) throw std::logic_error("validate processes an instance that is switched off");
    // Zero frames is allowed. Only the length is checked here; the caller must keep `offset +
    // frames` within both buffers.
    if (frames < 0 || frames > instance.maxBlockFrames()) {
        throw std::logic_error("validate calls process with " + std::to_string(frames) + " frames, beyond the " +
                               std::to_string(instance.maxBlockFrames()) + " announced");
    }
    std::vector<float*> inputs = input.pointersAt(offset);
    std::vector<float*> outputs = output.pointersAt(offset);
    instance.processOnBuffers(inputs.data(), outputs.data(), frames);
}

AudioBuffer render(Plugin& instance, const AudioBuffer& input, const std::vector<int>& lengths) {
    AudioBuffer source = input;  // plug-ins may write to their inputs
    AudioBuffer output = outputBufferFor(instance, input.frames());
    std::size_t position = 0;
    for (std::size_t call = 0; position < input.frames(); ++call) {
        // Lengths {64, 1, 128} over 200 frames give calls of 64, 1, 128 and 7. The list must not
        // be empty and needs a positive entry, or the position would never advance; a zero entry
        // makes an empty call.
        const auto wanted = static_cast<std::size_t>(lengths[call % lengths.size()]);
        const std::size_t length = std::min(wanted, input.frames() - position);
        processSpan(instance, source, output, position, static_cast<int>(length));
        position += length;
    }
    return output;
}

std::optional<std::size_t> firstDifferenceIn(std::span<const float> expected, std::span<const float> actual) {
    // Only the common length is compared, so a difference in size alone is not reported.
    for (std::size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
        if (std::bit_cast<uint32_t>(expected[i]) != std::bit_cast<uint32_t>(actual[i])) return i;
    }
    return std::nullopt;
}

std::optional<SamplePosition> firstDifference(const AudioBuffer& expected, const AudioBuffer& actual) {
    // Channels are searched one after another, so the result is the first difference in the lowest
    // differing channel, not necessarily the earliest in time.
    for (int c = 0; c < std::min(expected.channels(), actual.channels()); ++c) {
        if (auto frame = firstDifferenceIn(expected.channel(c), actual.channel(c))) return SamplePosition{c, *frame};
    }
    return std::nullopt;
}

std::string describePosition(SamplePosition where) {
    return "channel " + std::to_string(where.channel + 1) + ", frame " + std::to_string(where.frame);
}

std::string describeDifference(const AudioBuffer& expected, const AudioBuffer& actual, SamplePosition where) {
    char values[96];
    // Nine significant digits tell any two different finite floats apart, so a difference in the
    // last bit still shows.
    std::snprintf(values, sizeof values, ": %.9g instead of %.9g",
                  static_cast<double>(actual.channel(where.channel)[where.frame]),
                  static_cast<double>(expected.channel(where.channel)[where.frame]));
    return describePosition(where) + values;
}

std::string absurdLevelText() {
    char text[32];
    std::snprintf(text, sizeof text, "+%ld dBFS", std::lround(20.0 * std::log10(static_cast<double>(kAbsurdLevel))));
    return text;
}

std::optional<SamplePosition> firstUnusable(const AudioBuffer& buffer, std::size_t fromFrame) {
    // Frames form the outer loop, unlike in `firstDifference`, so this finds the earliest bad
    // frame across all channels.
    for (std::size_t i = fromFrame; i < buffer.frames(); ++i) {
        for (int c = 0; c < buffer.channels(); ++c) {
            const float x = buffer.channel(c)[i];
            if (!std::isfinite(x) || std::fabs(x) > kAbsurdLevel) return SamplePosition{c, i};
        }
    }
    return std::nullopt;
}

std::string describeUnusable(const AudioBuffer& buffer, SamplePosition where) {
    const float x = buffer.channel(where.channel)[where.frame];
    std::string value;
    if (std::isnan(x)) {
        value = "NaN";
    } else if (std::isinf(x)) {
        value = x > 0 ? "infinity" : "-infinity";
    } else {
        char text[64];
        // The sign stays in the value while the level uses the magnitude, as a logarithm needs:
        // -2e12 reads "-2e+12 (+246 dBFS)".
        std::snprintf(text, sizeof text, "%.3g (%+.0f dBFS)", static_cast<double>(x),
                      20.0 * std::log10(std::fabs(static_cast<double>(x))));
        value = text;
    }
    return describePosition(where) + ": " + value;
}
