// Plug-ins that misbehave in the ways real ones do: texts far beyond the buffer
// sizes of the convention, crashes while describing themselves, NaN and infinite
// samples, a delay known only once audio runs. The host survives each, says what
// happened in one line, and writes nothing it does not say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_fixture.h"
#include "host_runner.h"
#include "scratch_folder.h"
#include "validate/fixture_paths.h"
#include "validate/segfault_ending.h"

namespace {

constexpr float kFixtureGain = 0.5f;  // the fixture effect's gain as it starts
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerReportsCrashes = true;
#else
constexpr bool kSanitizerReportsCrashes = false;
#endif

TEST(PluginFaults, InfoShowsTextsFarLongerThanTheConventionAllows) {
    ScratchFolder folder;
    const HostRun run = runHost({"info", "--plugin", fixturePath("writes_long_texts")}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(std::string(520, 'W')), std::string::npos);
}

TEST(PluginFaults, InfoReportsACrashInOneLineNamingThePluginAndTheStep) {
    ScratchFolder folder;
    const std::string plugin = fixturePath("crashes_describing").string();
    const HostRun run = runHost({"info", "--plugin", plugin}, folder.path());
    EXPECT_EQ(run.exitCode, 1);
    const std::string start = "ombrelux: the plug-in '" + plugin + "' " + kSegfaultEnding;
    const std::string end = " while describing itself\n";
    // In sanitizer builds the sanitizer's own report of the crash comes first.
    const std::string last = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
    EXPECT_EQ(last.rfind(start, 0), 0u) << run.err;
    EXPECT_EQ(last.substr(last.size() - std::min(last.size(), end.size())), end) << run.err;
    if (!kSanitizerReportsCrashes) {
        EXPECT_EQ(run.err, last) << "one line and nothing else";
    }
    EXPECT_EQ(run.out, "");
}

struct NonFiniteCase {
    const char* name;
    const char* output;
    int inputFormat;
    bool zeroed;  // written as 0 (fixed point and lossy) rather than kept (float)
};

void PrintTo(const NonFiniteCase& c, std::ostream* os) { *os << c.name; }

class NonFiniteOutput : public ::testing::TestWithParam<NonFiniteCase> {};

TEST_P(NonFiniteOutput, IsCountedAndNeverWrittenAsFullScale) {
    const NonFiniteCase& c = GetParam();
    ScratchFolder folder;
    writeAudio(folder / "in.wav", testSignal(2, 44100, 20000), c.inputFormat);

    const HostRun run = runHost({"render", "in.wav", c.output, "--plugin", fixturePath("outputs_nan")}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("non-finite samples (NaN or infinite) came out of the plug-in"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(c.zeroed ? "written as 0" : "kept as they are"), std::string::npos) << run.err;

    const Audio written = readAudio(folder / c.output);
    ASSERT_GE(written.frames(), 20000) << "lossy codecs may add padding, nothing may go missing";
    const auto nonFinite = std::count_if(written.samples.begin(), written.samples.end(),
                                         [](float sample) { return !std::isfinite(sample); });
    if (!c.zeroed) {
        EXPECT_GT(nonFinite, 0);
        return;
    }
    EXPECT_EQ(nonFinite, 0);
    const float peak = std::abs(*std::max_element(written.samples.begin(), written.samples.end(),
                                                  [](float a, float b) { return std::abs(a) < std::abs(b); }));
    // The fixture halves a signal that stays below full scale; a NaN turned into
    // full scale, or a burst from a codec fed one, would reach it.
    EXPECT_LT(peak, 0.9f);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, NonFiniteOutput,
    ::testing::Values(NonFiniteCase{"Float", "out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, false},
                      NonFiniteCase{"Pcm16", "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
                      NonFiniteCase{"Flac", "out.flac", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
                      NonFiniteCase{"Ogg", "out.ogg", SF_FORMAT_WAV | SF_FORMAT_FLOAT, true},
                      NonFiniteCase{"Mp3", "out.mp3", SF_FORMAT_WAV | SF_FORMAT_FLOAT, true}),
    [](const ::testing::TestParamInfo<NonFiniteCase>& info) { return std::string(info.param.name); });

struct HugeOutputCase {
    const char* name;
    const char* output;
    const char* level;  // the fixture's parameter: 10^(60 p) times the input
};

void PrintTo(const HugeOutputCase& c, std::ostream* os) { *os << c.name; }

class HugeOutput : public ::testing::TestWithParam<HugeOutputCase> {};

// Far beyond full scale LAME aborts (1e8) and Vorbis writes silence (1e30); a
// lossy output is clipped at full scale instead, and says so as WAV does.
TEST_P(HugeOutput, IsClippedAtFullScaleAndReported) {
    const HugeOutputCase& c = GetParam();
    ScratchFolder folder;
    writeAudio(folder / "in.wav", testSignal(2, 44100, 20000));
    const HostRun run = runHost(
        {"render", "in.wav", c.output, "-s", std::string("Only=") + c.level, "--plugin", FIXTURE_OUTPUTS_HUGE_PATH},
        folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string clipped = std::string("samples clipped at full scale in '") + c.output + "'";
    EXPECT_NE(run.err.find(clipped + ", the most its encoder takes"), std::string::npos)
        << run.err;
    const Audio written = readAudio(folder / c.output);
    ASSERT_GE(written.frames(), 20000);
    const float peak = std::abs(*std::max_element(written.samples.begin(), written.samples.end(),
                                                  [](float a, float b) { return std::abs(a) < std::abs(b); }));
    EXPECT_GT(peak, 0.5f) << "not silent";
    EXPECT_LT(peak, 2.0f) << "near full scale, as a codec gives back a clipped signal";
}

INSTANTIATE_TEST_SUITE_P(Codecs, HugeOutput,
                         ::testing::Values(HugeOutputCase{"Mp3At1e8", "out.mp3", "0.1333"},
                                           HugeOutputCase{"Mp3At1e30", "out.mp3", "0.5"},
                                           HugeOutputCase{"OggAt1e8", "out.ogg", "0.1333"},
                                           HugeOutputCase{"OggAt1e30", "out.ogg", "0.5"}),
                         [](const ::testing::TestParamInfo<HugeOutputCase>& info) {
                             return std::string(info.param.name);
                         });

struct NonFiniteSourceCase {
    const char* name;
    bool nanInInput;
    std::string plugin;  // empty: ours, which passes NaN on
    const char* output;
};

void PrintTo(const NonFiniteSourceCase& c, std::ostream* os) { *os << c.name; }

class NonFiniteSource : public ::testing::TestWithParam<NonFiniteSourceCase> {};

// NaN in the input is the input's, not the plug-in's: each is counted apart.
TEST_P(NonFiniteSource, IsCountedWhereItCameFrom) {
    const NonFiniteSourceCase& c = GetParam();
    ScratchFolder folder;
    Audio input = testSignal(2, 44100, 20000);
    int nanCount = 0;
    for (std::size_t i = 1000; c.nanInInput && i < input.samples.size(); i += 997, ++nanCount) {
        input.samples[i] = NAN;
    }
    writeAudio(folder / "in.wav", input);
    std::vector<std::string> arguments{"render", "in.wav", c.output};
    if (!c.plugin.empty()) arguments.insert(arguments.end(), {"--plugin", c.plugin});
    const HostRun run = runHost(arguments, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::string inputLine = "'in.wav' holds " + std::to_string(nanCount) + " non-finite samples";
    EXPECT_EQ(run.err.find(inputLine) != std::string::npos, c.nanInInput) << run.err;
    EXPECT_NE(run.err.find("non-finite samples (NaN or infinite) came out of the plug-in; written as 0"),
              std::string::npos)
        << run.err;
    EXPECT_GE(readAudio(folder / c.output).frames(), 20000) << "the MP3 encoder is never given NaN";
}

INSTANTIATE_TEST_SUITE_P(
    Sources, NonFiniteSource,
    ::testing::Values(NonFiniteSourceCase{"InTheInput", true, "", "out.mp3"},
                      NonFiniteSourceCase{"FromThePlugin", false, fixturePath("outputs_nan").string(), "out.mp3"}),
    [](const ::testing::TestParamInfo<NonFiniteSourceCase>& info) { return std::string(info.param.name); });

struct HangCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* step;
};

void PrintTo(const HangCase& c, std::ostream* os) { *os << c.name; }

class PluginHang : public ::testing::TestWithParam<HangCase> {};

// Every command gives each plug-in call a time limit: a plug-in that never returns
// is stopped, and the message names the step it hung in.
TEST_P(PluginHang, IsStoppedAndNamedWithTheStep) {
    const HangCase& c = GetParam();
    ScratchFolder folder;
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--timeout", "1"});
    const HostRun run = runHost(arguments, folder.path());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(std::string("did not return within 1 s while ") + c.step + ", and was stopped"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
    if (std::filesystem::exists(folder / "out")) {
        EXPECT_TRUE(ScratchFolder::entriesOf(folder / "out").empty()) << "the demo wrote nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PluginHang,
    ::testing::Values(HangCase{"InfoOnLoad", {"info", "--plugin", FIXTURE_HANGS_ON_LOAD_PATH}, "loading"},
                      HangCase{"InfoDescribing", {"info", "--plugin", FIXTURE_HANGS_DESCRIBING_PATH},
                               "describing itself"},
                      HangCase{"DemoOnLoad", {"demo", "out", "-q", "--plugin", FIXTURE_HANGS_ON_LOAD_PATH}, "loading"},
                      HangCase{"DemoNamingPrograms", {"demo", "out", "-q", "--plugin", FIXTURE_HANGS_DESCRIBING_PATH},
                               "naming its programs"},
                      HangCase{"DemoProcessing", {"demo", "out", "-q", "--plugin", FIXTURE_HANGS_WHILE_PROCESSING_PATH},
                               "processing audio"}),
    [](const ::testing::TestParamInfo<HangCase>& info) { return std::string(info.param.name); });

TEST(PluginFaults, TheTimeLimitIsPerCallNotPerRender) {
    ScratchFolder folder;
    writeAudio(folder / "in.wav", testSignal(2, 44100, 20000));
    // A tenth of a second per block, twenty times within the limit even on a busy
    // machine, and several times the limit in all with the settling.
    const HostRun run = runHost({"render", "in.wav", "out.wav", "-b", "1024", "--timeout", "2", "--plugin",
                                 FIXTURE_SLOW_WHILE_PROCESSING_PATH},
                                folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readAudio(folder / "out.wav").frames(), 20000);
}

TEST(PluginFaults, DelayReportedOnceAudioRunsIsCompensated) {
    ScratchFolder folder;
    const Audio input = testSignal(2, 44100, 30000);
    writeAudio(folder / "in.wav", input);

    const HostRun run = runHost({"render", "in.wav", "out.wav", "--plugin", fixturePath("late_delay")}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const Audio written = readAudio(folder / "out.wav");
    ASSERT_EQ(written.samples.size(), input.samples.size()) << "the end is not lost";
    for (std::size_t i = 0; i < input.samples.size(); ++i) {
        ASSERT_EQ(written.samples[i], input.samples[i] * kFixtureGain) << "first difference at frame " << i / 2;
    }
}

}  // namespace
