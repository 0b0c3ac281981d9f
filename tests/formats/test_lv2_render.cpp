// `ombrelux render` on LV2 plug-ins: our LV2 build must give the samples our VST
// build gives for the same settings, named the LV2 way, and Debian's LV2 plug-ins
// that report a delay through their latency port come out aligned with the input.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/audio_fixture.h"
#include "tests/host/host_runner.h"
#include "tests/host/scratch_folder.h"

namespace {

struct SameRenderCase {
    const char* what;
    int channels;
    std::vector<std::string> vstOptions;
    std::vector<std::string> lv2Options;
};

void PrintTo(const SameRenderCase& c, std::ostream* os) { *os << c.what; }

// Presets are listed by label, so an index means another preset than the same
// index among the VST programs: "Hard Rock" is program 3 and preset 2.
const SameRenderCase kSameRenderCases[] = {
    {"the start state", 2, {}, {"--format", "lv2"}},
    {"program and parameter by name", 2, {"-p", "Hard Rock", "-s", "Gain=0.7"},
     {"--format", "lv2", "-p", "hard rock", "-s", "Gain=70"}},
    {"program by index, port by symbol", 2, {"-p", "3", "-s", "Edge=0.25", "-s", "Bias=0.5"},
     {"--format", "lv2", "-p", "2", "-s", "edge=25", "-s", "bias=50"}},
    {"mode by text, bundle folder, mono, odd blocks", 1, {"-s", "Type=Water", "-b", "100"},
     {"--plugin", OMBRELUX_LV2_BUNDLE, "-s", "type=water", "-b", "100"}},
    {"delay kept", 2, {"-p", "Smoky Tube", "--keep-latency"}, {"--format", "lv2", "-p", "Smoky Tube", "--keep-latency"}},
};

class OurLv2Render : public ::testing::TestWithParam<SameRenderCase> {};

TEST_P(OurLv2Render, GivesTheSamplesOfOurVstRender) {
    const SameRenderCase& c = GetParam();
    ScratchFolder folder;
    const Audio input = testSignal(c.channels, 44100, 30000);
    writeAudio(folder / "in.wav", input);
    std::vector<std::string> vst = {"render", "in.wav", "vst.wav", "-q", "-f", "--plugin", OMBRELUX_PLUGIN_PATH};
    std::vector<std::string> lv2 = {"render", "in.wav", "lv2.wav", "-q", "-f"};
    vst.insert(vst.end(), c.vstOptions.begin(), c.vstOptions.end());
    lv2.insert(lv2.end(), c.lv2Options.begin(), c.lv2Options.end());

    const HostRun vstRun = runHost(vst, folder.path());
    ASSERT_EQ(vstRun.exitCode, 0) << vstRun.err;
    const HostRun lv2Run = runHost(lv2, folder.path(), withEnvironment({"LV2_PATH=" OMBRELUX_LV2_PATH}));
    ASSERT_EQ(lv2Run.exitCode, 0) << lv2Run.err;

    const Audio fromVst = readAudio(folder / "vst.wav");
    const Audio fromLv2 = readAudio(folder / "lv2.wav");
    ASSERT_EQ(fromLv2.channels, c.channels);
    ASSERT_EQ(fromLv2.samples.size(), fromVst.samples.size());
    for (std::size_t i = 0; i < fromVst.samples.size(); ++i) {
        ASSERT_EQ(std::memcmp(&fromVst.samples[i], &fromLv2.samples[i], sizeof(float)), 0)
            << "sample " << i << ": " << fromLv2.samples[i] << " instead of " << fromVst.samples[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OurLv2Render, ::testing::ValuesIn(kSameRenderCases));

struct LatencyPeer {
    const char* what;
    const char* bundle;  // present when the package is installed
    const char* package;
    const char* uri;
};

void PrintTo(const LatencyPeer& c, std::ostream* os) { *os << c.what; }

// Quiet enough for either limiter to pass it unchanged, once its look-ahead delay
// is taken out.
constexpr float kQuiet = 0.1f;
constexpr double kTolerance = 1e-6;

class Lv2PeerWithLatency : public ::testing::TestWithParam<LatencyPeer> {};

TEST_P(Lv2PeerWithLatency, ComesOutAlignedWithTheInput) {
    const LatencyPeer& peer = GetParam();
    if (!std::filesystem::is_directory(peer.bundle)) {
        GTEST_SKIP() << peer.bundle << " is not installed (Debian package " << peer.package << ")";
    }
    ScratchFolder folder;
    Audio input = testSignal(2, 44100, 20000);
    for (float& sample : input.samples) sample *= kQuiet;
    writeAudio(folder / "in.wav", input);

    const HostRun run = runHost({"render", "in.wav", "out.wav", "-q", "-f", "--plugin", peer.uri}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Audio output = readAudio(folder / "out.wav");
    ASSERT_EQ(output.samples.size(), input.samples.size());
    for (std::size_t i = 0; i < input.samples.size(); ++i) {
        ASSERT_NEAR(output.samples[i], input.samples[i], kTolerance) << "at frame " << i / 2;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Peers, Lv2PeerWithLatency,
    ::testing::Values(
        // Marks its latency port with the port property alone, not the designation.
        LatencyPeer{"x42_limiter", "/usr/lib/lv2/dpl.lv2", "x42-plugins", "http://gareus.org/oss/lv2/dpl#stereo"},
        LatencyPeer{"lsp_limiter", "/usr/lib/lv2/lsp-plugins.lv2", "lsp-plugins-lv2",
                    "http://lsp-plug.in/plugins/lv2/limiter_stereo"}),
    [](const ::testing::TestParamInfo<LatencyPeer>& info) { return std::string(info.param.what); });

}  // namespace
