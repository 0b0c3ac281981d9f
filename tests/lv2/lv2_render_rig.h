// What the LV2 bundle's tests share: the built bundle read through the hosting
// library the way hosts read it, renders in the buffer layouts hosts use, and the
// VST plug-in, loaded from its binary, as the reference every LV2 render must
// match bit for bit.
#pragma once

#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/formats/lv2/lv2_plugin.h"
#include "host/formats/vst2/vst2_plugin.h"

struct StereoSignal {
    std::vector<float> left;
    std::vector<float> right;
    explicit StereoSignal(size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
    size_t frames() const { return left.size(); }
};

/// A few notes with a slow swell, a loud burst, some noise and a stretch of silence
/// after which the filters decay into the subnormal range.
StereoSignal testSignal(size_t frames);

/// Our plug-in in the built bundle; null when the bundle does not hold it.
const LilvPlugin* ourLv2Plugin();
/// The index of the port with this symbol.
uint32_t lv2PortIndex(const std::string& symbol);

/// The longest block any test runs.
constexpr int kLongestTestBlock = 4096;

/// One instance of our LV2 plug-in at `rate`; with `Lv2Connection::PortsLater`
/// nothing is connected until the test says so. Throws `PluginLoadError` when the
/// plug-in refuses to be made.
std::unique_ptr<Lv2Plugin> makeLv2(double rate = 44100.0, Lv2Connection connection = Lv2Connection::PortsNow);
/// The memory of the control port with this symbol, input or output.
float& lv2Control(Lv2Plugin& plugin, const std::string& symbol);
/// Applies the preset labelled `label`; fails the test when there is none.
void applyLv2Preset(Lv2Plugin& plugin, const std::string& label);

/// How a host hands the audio buffers to `run`.
enum class BufferLayout {
    Separate,        // four buffers of their own
    InPlace,         // left output in the left input, right in the right
    LeftInRightOut,  // the left input's buffer also receives the right output
    Crossed,         // each input's buffer receives the other channel's output
};
const char* layoutName(BufferLayout layout);

/// Renders `input` on the plug-in in blocks whose lengths cycle through `blocks`,
/// with the buffers laid out as `layout` says.
StereoSignal renderOnBuffers(Plugin& plugin, const StereoSignal& input, const std::vector<uint32_t>& blocks,
                             BufferLayout layout = BufferLayout::Separate);

/// The VST plug-in from its binary, started and switched on at `rate`.
class VstReference {
public:
    explicit VstReference(float rate = 44100.0f);
    Vst2Plugin& effect() { return effect_; }
    /// Renders `input` in blocks of up to `block` frames.
    StereoSignal render(const StereoSignal& input, size_t block = 512);

private:
    Vst2Plugin effect_;
};

/// Whether two renders hold the same bits; on the first difference, where.
::testing::AssertionResult sameBits(const StereoSignal& expected, const StereoSignal& actual);
