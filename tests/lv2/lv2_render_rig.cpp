/*
 * Sends one repeatable stereo signal through the LV2 build and the VST binary, so that the two
 * outputs can be compared bit for bit. The LV2 side rests on one process-wide lilv world: the
 * first use of ourLv2Plugin loads the bundle, and port lookups and new instances work from that
 * cached result. Controls and presets are set on an instance before it renders. Both render paths
 * cut the input into blocks and keep the plug-in's state between them, so a second render on the
 * same object carries on from the first.
 */
#include "lv2_render_rig.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "host/formats/lv2/lv2_world.h"
#include "tests/support/same_bits.h"

namespace {

constexpr const char* kPluginUri = "urn:quillvane:ombrelux";

}  // namespace

// The fixed seed makes every call with the same length return the same samples. Frames past
// silenceFrom keep the zeros from the constructor: 8000 frames give 6000 of signal and 2000 of
// silence.
StereoSignal testSignal(size_t frames) {
    StereoSignal signal(frames);
    uint32_t noise = 12345;
    const size_t silenceFrom = frames * 3 / 4;
    for (size_t i = 0; i < silenceFrom; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        const double swell = std::min(1.0, static_cast<double>(i) / 2000.0);
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on every
        // platform.
        noise = noise * 1664525u + 1013904223u;
        // The shift drops the low bits, which repeat quickly in such a generator, and leaves 24.
        // Dividing by 2 to the 24th gives 0 up to but not including 1, so hiss stays within -0.025
        // to 0.025.
        const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
        // Integer division makes steps of 1500 frames, and every third one is loud: frames 1500 to
        // 2999, then 6000 to 7499.
        const double burst = (i / 1500) % 3 == 1 ? 1.4 : 0.6;
        signal.left[i] = static_cast<float>(burst * swell * std::sin(2.0 * M_PI * 220.0 * t) + hiss);
        signal.right[i] = static_cast<float>(burst * swell * std::sin(2.0 * M_PI * 331.0 * t + 0.5) - hiss);
    }
    return signal;
}

// The lookup runs once and its result is kept, even a null one, so a later call does not try
// again.
const LilvPlugin* ourLv2Plugin() {
    static const LilvPlugin* const plugin = [] {
        Lv2World& world = Lv2World::get();
        world.loadBundle(OMBRELUX_LV2_BUNDLE);
        return world.find(kPluginUri);
    }();
    return plugin;
}

// An unknown symbol records a failure but does not stop the test; the caller goes on with index 0.
uint32_t lv2PortIndex(const std::string& symbol) {
    LilvNode* node = lilv_new_string(Lv2World::get().world(), symbol.c_str());
    const LilvPort* port = lilv_plugin_get_port_by_symbol(ourLv2Plugin(), node);
    lilv_node_free(node);
    EXPECT_NE(port, nullptr) << symbol;
    return port != nullptr ? lilv_port_get_index(ourLv2Plugin(), port) : 0;
}

std::unique_ptr<Lv2Plugin> makeLv2(double rate, Lv2Connection connection) {
    return std::make_unique<Lv2Plugin>(ourLv2Plugin(), rate, kLongestTestBlock, kLongestTestBlock, connection);
}

float& lv2Control(Lv2Plugin& plugin, const std::string& symbol) { return plugin.portValue(lv2PortIndex(symbol)); }

// Applies the first preset whose label matches. Without a match the controls keep their values and
// the test runs on with a recorded failure.
void applyLv2Preset(Lv2Plugin& plugin, const std::string& label) {
    for (int index = 0; index < plugin.programCount(); ++index) {
        if (plugin.programName(index) == label) {
            plugin.selectProgram(index);
            return;
        }
    }
    ADD_FAILURE() << "no preset " << label;
}

const char* layoutName(BufferLayout layout) {
    switch (layout) {
        case BufferLayout::Separate: return "separate";
        case BufferLayout::InPlace: return "in place";
        case BufferLayout::LeftInRightOut: return "left in = right out";
        case BufferLayout::Crossed: return "crossed";
    }
    return "";
}

// `blocks` must hold at least one length above zero: an empty list would divide by zero, and zeros
// alone would never advance.
StereoSignal renderOnBuffers(Plugin& plugin, const StereoSignal& input, const std::vector<uint32_t>& blocks,
                             BufferLayout layout) {
    // Two working buffers, A and B, that start as the inputs; the layout says
    // which of them also receives which output.
    StereoSignal a = input;  // a.left: buffer A, a.right: buffer B
    std::vector<float> extraLeft(input.frames()), extraRight(input.frames());
    float* bufferA = a.left.data();
    float* bufferB = a.right.data();
    float* outLeft = extraLeft.data();
    float* outRight = extraRight.data();
    switch (layout) {
        case BufferLayout::Separate: break;
        case BufferLayout::InPlace: outLeft = bufferA; outRight = bufferB; break;
        case BufferLayout::LeftInRightOut: outRight = bufferA; break;
        case BufferLayout::Crossed: outLeft = bufferB; outRight = bufferA; break;
    }
    size_t position = 0;
    for (size_t block = 0; position < input.frames(); ++block) {
        // The last block is cut to what is left: 1000 frames with blocks {256, 100} run as 256,
        // 100, 256, 100, 256 and 32.
        const size_t length = std::min<size_t>(blocks[block % blocks.size()], input.frames() - position);
        // Inputs and outputs use the same offset, so a shared buffer loses only the input of the
        // current block and later blocks still read untouched samples.
        float* inputs[2] = {bufferA + position, bufferB + position};
        float* outputs[2] = {outLeft + position, outRight + position};
        plugin.processOnBuffers(inputs, outputs, static_cast<int>(length));
        position += length;
    }
    // The output pointers may lead into `a`, which ends with this function, and with Crossed the
    // left output lies in a.right. Copying through the pointers puts each channel back in its
    // place.
    StereoSignal output(input.frames());
    std::copy(outLeft, outLeft + input.frames(), output.left.begin());
    std::copy(outRight, outRight + input.frames(), output.right.begin());
    return output;
}

// The rate and the longest block are set before the effect is switched on; render must not be
// given longer blocks than this.
VstReference::VstReference(float rate) : effect_(std::filesystem::path(OMBRELUX_PLUGIN_PATH)) {
    effect_.prepare(rate, kLongestTestBlock);
    effect_.activate();
}

// Outputs never share memory with the inputs here. `block` must be above zero, or the position
// would not advance.
StereoSignal VstReference::render(const StereoSignal& input, size_t block) {
    StereoSignal output(input.frames());
    for (size_t position = 0; position < input.frames(); position += block) {
        const size_t length = std::min(block, input.frames() - position);
        const float* inputs[2] = {input.left.data() + position, input.right.data() + position};
        float* outputs[2] = {output.left.data() + position, output.right.data() + position};
        effect_.process(inputs, outputs, static_cast<int>(length));
    }
    return output;
}

::testing::AssertionResult sameBits(const StereoSignal& expected, const StereoSignal& actual) {
    // Wrapping the channels as Planar selects the shared overload, which does the comparison;
    // passing the signals on would call this function again.
    return sameBits(Planar{expected.left, expected.right}, Planar{actual.left, actual.right});
}
