// The host side of the audio that checks send through a plug-in: planar buffers
// with one channel per plug-in input or output, test signals, rendering in blocks
// of chosen lengths, and the test of output no host can play.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/validate/instance/check_context.h"
#include "host/validate/report/check_result.h"
#include "host/validate/instance/open_instance.h"
#include "host/validate/rig/seeded_random.h"

/// The level of the test signal: loud, with headroom for plug-ins that add gain.
constexpr float kTestSignalPeak = 0.5f;

class AudioBuffer {
public:
    AudioBuffer(int channels, std::size_t frames, float value = 0.0f);

    int channels() const { return static_cast<int>(samples_.size()); }
    std::size_t frames() const { return frames_; }
    std::vector<float>& channel(int index) { return samples_[static_cast<std::size_t>(index)]; }
    const std::vector<float>& channel(int index) const { return samples_[static_cast<std::size_t>(index)]; }

    /// One pointer per channel, `offset` frames in: what a process call takes.
    std::vector<float*> pointersAt(std::size_t offset);

private:
    std::vector<std::vector<float>> samples_;
    std::size_t frames_;
};

AudioBuffer inputBufferFor(const Plugin& instance, std::size_t frames);
AudioBuffer outputBufferFor(const Plugin& instance, std::size_t frames);

/// A different tone on each channel with noise on top, peaking near `peak`.
void fillTestSignal(AudioBuffer& buffer, SeededRandom& random, float peak = kTestSignalPeak);
/// The same white Gaussian noise, of deviation `deviation`, on every channel.
void fillNoise(AudioBuffer& buffer, SeededRandom& random, double deviation);

/// One process call over `frames` frames from `offset` on, with the input and
/// output buffers given (they may be the same buffer). Keeps the protocol every
/// host keeps: throws std::logic_error, as a fault of the check, for a call on an
/// instance switched off or longer than the longest call announced to it.
void processSpan(Plugin& instance, AudioBuffer& input, AudioBuffer& output, std::size_t offset,
                 int frames);

/// Sends all of `input` through the instance in consecutive calls whose lengths
/// follow `lengths` (repeated as needed; the last call may be shorter).
AudioBuffer render(Plugin& instance, const AudioBuffer& input, const std::vector<int>& lengths);

struct SamplePosition {
    int channel = 0;
    std::size_t frame = 0;
};

/// Compares bit for bit, so that NaN equals the same NaN and 0 differs from -0.
std::optional<std::size_t> firstDifferenceIn(std::span<const float> expected, std::span<const float> actual);
std::optional<SamplePosition> firstDifference(const AudioBuffer& expected, const AudioBuffer& actual);
/// "channel 1, frame 513: 0.25 instead of 0.125" (channels counted from 1).
std::string describeDifference(const AudioBuffer& expected, const AudioBuffer& actual, SamplePosition where);

/// +200 dBFS: far beyond any gain a plug-in means to apply, and where the sums of
/// squares that measure a signal start to overflow.
constexpr float kAbsurdLevel = 1e10f;
/// "+200 dBFS"
std::string absurdLevelText();
/// The first sample no host can play: not finite, or finite beyond `kAbsurdLevel`
/// (where a plug-in's state has blown up). Every check that looks at output asks this.
std::optional<SamplePosition> firstUnusable(const AudioBuffer& buffer, std::size_t fromFrame = 0);
/// "channel 1, frame 40: NaN" or "channel 1, frame 40: 3.4e+38 (+771 dBFS)".
std::string describeUnusable(const AudioBuffer& buffer, SamplePosition where);
/// Channels counted from 1, as users count them.
std::string describePosition(SamplePosition where);
