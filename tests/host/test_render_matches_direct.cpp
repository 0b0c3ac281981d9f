// `render` against the same plug-in binary driven directly over the same blocks:
// the files must hold exactly what the plug-in produced, shifted by exactly its
// reported delay (or not at all when the raw stream is asked for).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_fixture.h"
#include "direct_driver.h"
#include "host_runner.h"
#include "scratch_folder.h"

namespace {

constexpr VstInt32 kOmbreluxDelay = 32;
constexpr VstInt32 kOmbreluxInputs = 2;
constexpr VstInt32 kParamType = 0;
constexpr VstInt32 kParamGain = 1;
constexpr float kTypeFrizz = 0.5f;

struct MatchCase {
    const char* name;
    int channels;
    int sampleRate;
    int64_t frames;
    VstInt32 blockSize;
    bool keepLatency;
    std::vector<std::string> options;  // given to `render` after IN OUT
    DirectSettings direct;             // what those options should amount to
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class RenderMatchesDirect : public ::testing::TestWithParam<MatchCase> {};

/// What the host should have written: the outputs from the compensated start on,
/// a mono file getting the mean of the two outputs.
std::vector<float> expectedFile(const DirectResult& direct, int channels, int64_t frames, VstInt32 offset) {
    std::vector<float> expected;
    for (int64_t frame = 0; frame < frames; ++frame) {
        const auto at = static_cast<std::size_t>(frame + offset);
        if (channels == 1) {
            expected.push_back((direct.outputs[0][at] + direct.outputs[1][at]) * 0.5f);
        } else {
            expected.push_back(direct.outputs[0][at]);
            expected.push_back(direct.outputs[1][at]);
        }
    }
    return expected;
}

TEST_P(RenderMatchesDirect, FileHoldsThePluginOutputAlignedByItsDelay) {
    const MatchCase& c = GetParam();
    ScratchFolder folder;
    const Audio input = testSignal(c.channels, c.sampleRate, c.frames);
    writeAudio(folder / "in.wav", input);

    std::vector<std::string> arguments = {"render", "in.wav", "out.wav", "--float"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const HostRun run = runHost(arguments, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "nothing on stderr when it is not a terminal";

    const Audio written = readAudio(folder / "out.wav");
    ASSERT_EQ(written.channels, c.channels);
    ASSERT_EQ(written.sampleRate, c.sampleRate);
    ASSERT_EQ(written.frames(), c.frames) << "output and input have one length";

    const VstInt32 offset = c.keepLatency ? 0 : kOmbreluxDelay;
    std::vector<std::vector<float>> inputs(kOmbreluxInputs);
    for (int64_t frame = 0; frame < c.frames; ++frame) {
        for (VstInt32 i = 0; i < kOmbreluxInputs; ++i) {
            inputs[i].push_back(input.samples[static_cast<std::size_t>(frame * c.channels + (c.channels == 1 ? 0 : i))]);
        }
    }
    for (auto& channel : inputs) {
        channel.insert(channel.end(), static_cast<std::size_t>(offset), 0.0f);
    }
    DirectSettings settings = c.direct;
    settings.sampleRate = static_cast<float>(c.sampleRate);
    settings.blockSize = c.blockSize;
    settings.settleFrames = c.sampleRate;  // the host lets a second of silence settle the settings
    const DirectResult direct = driveDirectly(OMBRELUX_PLUGIN_PATH, inputs, settings);
    ASSERT_EQ(direct.initialDelay, kOmbreluxDelay);
    ASSERT_EQ(direct.outputs.size(), 2u);

    const std::vector<float> expected = expectedFile(direct, c.channels, c.frames, offset);
    ASSERT_EQ(written.samples.size(), expected.size());
    bool audible = false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(written.samples[i], expected[i]) << "first difference at frame " << i / c.channels;
        audible = audible || expected[i] != 0.0f;
    }
    EXPECT_TRUE(audible) << "a silent result would prove nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderMatchesDirect,
    ::testing::Values(
        // 48 kHz: the plug-in behaves differently above 44.1 kHz, so a rate that
        // never reached it would show. The length is no multiple of the block.
        MatchCase{"ProgramAndModeByName", 2, 48000, 10007, 512, false,
                  {"--program", "hard rock", "--set", "Type=Frizz", "--set", "Gain=0.7"},
                  {.program = 3, .parameters = {{kParamType, kTypeFrizz}, {kParamGain, 0.7f}}}},
        MatchCase{"RawStreamProgramByIndex", 2, 44100, 5000, 100, true,
                  {"-p", "7", "-b", "100", "--keep-latency"}, {.program = 7, .parameters = {}}},
        MatchCase{"MonoFeedsBothInputs", 1, 44100, 6000, 512, false, {"-p", "Smoky Tube"}, {.program = 4, .parameters = {}}},
        MatchCase{"ShorterThanTheDelay", 2, 44100, 20, 7, false, {"-b", "7"}, {}}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

}  // namespace
