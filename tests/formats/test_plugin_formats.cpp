// The format-neutral plug-in interface, run once per format over the same cases:
// our VST 2.4 binary and our LV2 bundle must look alike through it and render
// the very same bits as the VST plug-in driven directly through the loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/formats/open_plugin.h"
#include "host/formats/vst2/vst2_instance.h"
#include "tests/support/same_bits.h"

namespace {

constexpr int kChannels = 2;
constexpr int kLatency = 32;
// The block size announced before rendering; no block length in kRenders exceeds it.
constexpr int kMaxBlock = 512;
// In index order; a reported name only has to begin with its entry here.
const char* const kParameterNames[] = {"Type", "Gain", "Edge", "Bias", "Master"};

struct FormatCase {
    // Becomes the suffix of the generated test names, so it must be unique and hold only letters,
    // digits or underscores.
    const char* name;
    const char* plugin;  // what the user names with --plugin
};

const FormatCase kFormats[] = {
    {"Vst2", OMBRELUX_PLUGIN_PATH},
    {"Lv2Bundle", OMBRELUX_LV2_BUNDLE},
    {"Lv2Uri", "urn:quillvane:ombrelux"},  // found on LV2_PATH, which names the build's bundles
};

/// Notes, a loud burst and noise, then silence that decays into subnormals.
Planar testSignal(size_t frames) {
    Planar signal(kChannels, std::vector<float>(frames, 0.0f));
    uint32_t noise = 2024;
    // The last quarter keeps the zeros it was created with: of 12000 frames, 9000 carry signal and
    // 3000 are silent.
    for (size_t i = 0; i < frames * 3 / 4; ++i) {
        // Unsigned arithmetic wraps, so the fixed seed gives the same noise on every run and both
        // renders get equal input.
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / 44100.0;
        // The upper 24 bits scale to 0..1, which becomes noise between -0.025 and 0.025.
        const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
        // Every third stretch of 1200 frames is loud: frames 1200 to 2399 get 1.3, frames 0 to
        // 1199 and 2400 to 3599 get 0.5.
        const double level = (i / 1200) % 3 == 1 ? 1.3 : 0.5;
        signal[0][i] = static_cast<float>(level * std::sin(2.0 * M_PI * 220.0 * t) + hiss);
        // Another pitch and phase, with the noise inverted, so swapped or merged channels would
        // change the result.
        signal[1][i] = static_cast<float>(level * std::sin(2.0 * M_PI * 347.0 * t + 0.3) - hiss);
    }
    return signal;
}

/// Runs `input` through in blocks whose lengths cycle through `blocks`.
template <typename Process>
Planar renderInBlocks(const Planar& input, const std::vector<int>& blocks, Process process) {
    const size_t frames = input[0].size();
    Planar output(kChannels, std::vector<float>(frames, 0.0f));
    size_t position = 0;
    for (size_t block = 0; position < frames; ++block) {
        // The last block is cut to the frames left. A length of 0 still calls process but does not
        // advance, so the list must be non-empty and contain at least one positive length, or the
        // loop would never end.
        const int length = static_cast<int>(std::min<size_t>(static_cast<size_t>(blocks[block % blocks.size()]),
                                                             frames - position));
        const float* in[kChannels] = {input[0].data() + position, input[1].data() + position};
        float* out[kChannels] = {output[0].data() + position, output[1].data() + position};
        process(in, out, length);
        position += static_cast<size_t>(length);
    }
    return output;
}

/// The VST plug-in straight through the loader, as the established reference.
Planar directRender(const std::string& program, const Planar& input, const std::vector<int>& blocks, float rate) {
    Vst2Instance effect{std::filesystem::path(OMBRELUX_PLUGIN_PATH)};
    effect.setSampleRate(rate);
    effect.setBlockSize(kMaxBlock);
    // Selection goes by name, and happens before resume so that processing starts with the
    // program's values already set. If no name matches, the effect stays on its starting program.
    for (VstInt32 index = 0; index < effect.numPrograms(); ++index) {
        if (effect.programName(index) == program) effect.setProgram(index);
    }
    effect.resume();
    return renderInBlocks(input, blocks, [&](const float* const* in, float* const* out, int frames) {
        effect.processReplacing(const_cast<float**>(in), const_cast<float**>(out), frames);
    });
}

// Gives the first index with exactly this name, or -1. Callers look programs up by name because
// the formats may list them in different orders: "Hard Rock" is program 3 in the VST build but
// preset 2 in the LV2 one.
int programIndex(const Plugin& plugin, const std::string& name) {
    for (int index = 0; index < plugin.programCount(); ++index) {
        if (plugin.programName(index) == name) return index;
    }
    return -1;
}

class PluginFormats : public ::testing::TestWithParam<FormatCase> {
protected:
    // Each test opens its own instance, so settings changed by one test do not reach the next.
    void SetUp() override { plugin = openPlugin(GetParam().plugin); }
    std::unique_ptr<Plugin> plugin;
};

TEST_P(PluginFormats, DescribesTheEffect) {
    const PluginDescription description = plugin->description();
    EXPECT_EQ(description.name, "Ombrelux");
    EXPECT_EQ(description.author, "Quillvane");
    EXPECT_EQ(description.audioInputs, kChannels);
    EXPECT_EQ(description.audioOutputs, kChannels);
    EXPECT_FALSE(description.kind.empty());
}

TEST_P(PluginFormats, ParametersStartAtTheirDefaultsWithinTheirRanges) {
    ASSERT_EQ(plugin->parameterCount(), static_cast<int>(std::size(kParameterNames)));
    for (int index = 0; index < plugin->parameterCount(); ++index) {
        const ParameterInfo info = plugin->parameterInfo(index);
        SCOPED_TRACE(info.name);
        // rfind with position 0 can only match at the start, which makes this a prefix test: a
        // name may carry extra text after the expected word.
        EXPECT_EQ(info.name.rfind(kParameterNames[index], 0), 0u);
        EXPECT_LT(info.minimum, info.maximum);
        EXPECT_GE(info.defaultValue, info.minimum);
        EXPECT_LE(info.defaultValue, info.maximum);
        // The default has to be read before the setParameter call below replaces it.
        EXPECT_EQ(plugin->parameter(index), info.defaultValue);
        EXPECT_FALSE(plugin->parameterDisplay(index).empty());
        plugin->setParameter(index, info.minimum);
        EXPECT_EQ(plugin->parameter(index), info.minimum);
    }
}

TEST_P(PluginFormats, OffersTheFactoryProgramsByName) {
    Vst2Instance effect{std::filesystem::path(OMBRELUX_PLUGIN_PATH)};
    ASSERT_EQ(plugin->programCount(), effect.numPrograms());
    // Only the count and the presence of each name are compared, not the positions.
    for (VstInt32 index = 0; index < effect.numPrograms(); ++index) {
        EXPECT_GE(programIndex(*plugin, effect.programName(index)), 0) << effect.programName(index);
    }
}

// `render` re-selects the program in force; an LV2 plug-in has none until a preset
// is applied, and a VST 2.4 effect starts on its first.
TEST_P(PluginFormats, NamesTheProgramInForce) {
    EXPECT_EQ(plugin->currentProgram(), plugin->description().format == PluginFormat::Lv2 ? -1 : 0);
    const int smokyTube = programIndex(*plugin, "Smoky Tube");
    plugin->selectProgram(smokyTube);
    EXPECT_EQ(plugin->currentProgram(), smokyTube);
}

TEST_P(PluginFormats, ReportsItsDelayOnceAudioRuns) {
    plugin->prepare(48000.0, kMaxBlock);
    plugin->activate();
    EXPECT_TRUE(plugin->isActive());
    // An LV2 plug-in writes its latency port in `run`, here with no frames at all.
    const std::vector<float> silence(kChannels, 0.0f);
    // One sample per channel gives process valid pointers, although it is asked for no frames.
    const float* in[kChannels] = {&silence[0], &silence[1]};
    float out[kChannels] = {};
    float* outs[kChannels] = {&out[0], &out[1]};
    // Has to come before latency is read, since this call is what makes an LV2 plug-in report it.
    plugin->process(in, outs, 0);
    EXPECT_EQ(plugin->latency(), kLatency);
    plugin->deactivate();
    EXPECT_FALSE(plugin->isActive());
}

struct RenderCase {
    const char* program;
    std::vector<int> blocks;
    float rate;
};

// The uneven lists move block borders through the signal. "Full Drive" sums to 917 frames per
// cycle, so 12000 frames take 13 cycles (11921 frames), then blocks of 1, 7 and 64, and a final
// 333 cut to 7. Its 0 also checks that an empty call in mid-stream leaves the output unchanged.
const RenderCase kRenders[] = {
    {"Mild Saturation", {kMaxBlock}, 44100.0f},
    {"Full Drive", {1, 7, 64, 333, 0, 512}, 44100.0f},
    {"Smoky Tube", {kMaxBlock}, 96000.0f},
    {"Tingly", {100, 3}, 44100.0f},
    {"Buggy One", {kMaxBlock, 17}, 22050.0f},
};

TEST_P(PluginFormats, RendersEveryCaseBitForBitLikeTheLoaderDirectly) {
    const Planar input = testSignal(12000);
    for (const RenderCase& render : kRenders) {
        SCOPED_TRACE(std::string(render.program) + " at " + std::to_string(render.rate) + " Hz");
        // Fresh, as the reference is: parameters glide from where they were.
        plugin = openPlugin(GetParam().plugin);
        const Planar expected = directRender(render.program, input, render.blocks, render.rate);
        // Follows the order of directRender: rate and block size, then the program, then the start
        // of processing. A program chosen after the start could glide in and give different
        // samples.
        plugin->prepare(render.rate, kMaxBlock);
        const int program = programIndex(*plugin, render.program);
        // Stops the test here when the name is missing, so -1 never reaches selectProgram.
        ASSERT_GE(program, 0);
        plugin->selectProgram(program);
        plugin->activate();
        // A copy from before the run, compared afterwards, because a plug-in can still write
        // through the input pointers it is handed.
        const Planar kept = input;
        const Planar actual = renderInBlocks(
            input, render.blocks, [&](const float* const* in, float* const* out, int n) { plugin->process(in, out, n); });
        EXPECT_TRUE(sameBits(expected, actual));
        EXPECT_TRUE(sameBits(kept, input)) << "the inputs were written to";
        plugin->deactivate();
    }
}

// Without this generator the cases would be numbered; with it a failure names the format, such as
// Vst2 or Lv2Uri.
INSTANTIATE_TEST_SUITE_P(Formats, PluginFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenPlugin, NamesWhatItCouldNotOpen) {
    // Each message is matched by a part of its text, so the wording around it may vary.
    const struct {
        std::string named;
        std::string expected;
    } cases[] = {
        {"urn:nobody:no-such-plugin", "no LV2 plug-in <urn:nobody:no-such-plugin> is installed"},
        {"/nonexistent/Plugin.so", "cannot load plug-in"},
        // A folder of bundles is not itself one.
        {std::string(OMBRELUX_LV2_BUNDLE) + "/..", "is not an LV2 bundle"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.named);
        try {
            // Must throw; reaching the next statement means that the open succeeded, which is
            // recorded as a failure while the remaining cases still run.
            openPlugin(entry.named);
            ADD_FAILURE() << "opened";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(entry.expected), std::string::npos) << error.what();
        }
    }
}

}  // namespace
