// `render` through VST 2.4 plug-ins we did not write (Debian's dpf-plugins-vst and
// lsp-plugins-vst), at settings whose effect is known: the host is a host, not
// just our test rig.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "audio_fixture.h"
#include "host_runner.h"
#include "scratch_folder.h"

namespace {

constexpr const char* kThirdPartyEq = "/usr/lib/vst/3BandEQ-vst.so";
// The gain stages of this EQ work in their own decibels, 6 per doubling of the
// amplitude; with all bands flat the three bands add up to the input again.
constexpr double kTolerance = 1e-5;

struct KnownGain {
    const char* name;
    int channels;
    const char* masterSetting;
    double gain;
};

void PrintTo(const KnownGain& c, std::ostream* os) { *os << c.name; }

class ThirdPartyRender : public ::testing::TestWithParam<KnownGain> {};

TEST_P(ThirdPartyRender, AppliesTheKnownGain) {
    if (!std::filesystem::exists(kThirdPartyEq)) {
        GTEST_SKIP() << kThirdPartyEq << " is not installed (Debian package dpf-plugins-vst)";
    }
    const KnownGain& c = GetParam();
    ScratchFolder folder;
    const Audio input = testSignal(c.channels, 44100, 4410);
    writeAudio(folder / "in.wav", input);

    const HostRun run = runHost({"render", "in.wav", "out.wav", "--float", "--plugin", kThirdPartyEq, "--set",
                                 std::string("Master=") + c.masterSetting},
                                folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const Audio output = readAudio(folder / "out.wav");
    ASSERT_EQ(output.channels, c.channels);
    ASSERT_EQ(output.samples.size(), input.samples.size());
    for (std::size_t i = 0; i < input.samples.size(); ++i) {
        ASSERT_NEAR(output.samples[i], input.samples[i] * c.gain, kTolerance) << "at sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ThirdPartyRender,
                         ::testing::Values(KnownGain{"StereoUnity", 2, "0.5", 1.0},
                                           KnownGain{"StereoMinus6dBHalves", 2, "0.375", 0.5},
                                           KnownGain{"MonoMinus6dBHalves", 1, "0.375", 0.5}),
                         [](const ::testing::TestParamInfo<KnownGain>& info) { return std::string(info.param.name); });

// A look-ahead limiter that reports its delay only once audio runs (0 before).
constexpr const char* kLateDelayLimiter = "/usr/lib/vst/lsp-plugins/limiter-stereo.so";
// Far below the limiter's threshold, where it passes the signal unchanged.
constexpr float kQuiet = 0.1f;
constexpr double kLimiterTolerance = 1e-6;

TEST(ThirdPartyLateDelay, IsCompensatedAndTheEndKept) {
    if (!std::filesystem::exists(kLateDelayLimiter)) {
        GTEST_SKIP() << kLateDelayLimiter << " is not installed (Debian package lsp-plugins-vst)";
    }
    ScratchFolder folder;
    Audio input = testSignal(2, 44100, 20000);
    for (float& sample : input.samples) sample *= kQuiet;
    writeAudio(folder / "in.wav", input);

    const HostRun run = runHost({"render", "in.wav", "out.wav", "--plugin", kLateDelayLimiter}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const Audio output = readAudio(folder / "out.wav");
    ASSERT_EQ(output.samples.size(), input.samples.size());
    for (std::size_t i = 0; i < input.samples.size(); ++i) {
        ASSERT_NEAR(output.samples[i], input.samples[i], kLimiterTolerance) << "at frame " << i / 2;
    }
}

}  // namespace
