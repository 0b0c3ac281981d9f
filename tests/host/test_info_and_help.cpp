// `info` reads a plug-in's identity through the effect record and the dispatcher,
// ours and someone else's; every subcommand explains itself with --help.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_runner.h"
#include "scratch_folder.h"

namespace {

// Runs the host with `info`, with --help and with no arguments, and looks for expected pieces of
// text in what it prints. The parameterised cases carry their own arguments and texts, while the
// plug-in search tests vary where the executable lies. Those point HOME at the scratch folder, so
// that a plug-in installed in the real home folder cannot decide the result.
struct InfoCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> expectedParts;
};

// GoogleTest finds this overload through the argument's namespace and shows the case's name in its
// messages instead of the struct's raw bytes.
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class Info : public ::testing::TestWithParam<InfoCase> {};

TEST_P(Info, ShowsTheIdentityParametersAndPrograms) {
    const InfoCase& c = GetParam();
    for (const auto& argument : c.arguments) {
        // Only an argument under this system folder can skip the test; the "Ours" case has none
        // and so always runs.
        if (argument.starts_with("/usr/lib/vst/") && !std::filesystem::exists(argument)) {
            GTEST_SKIP() << argument << " is not installed (Debian package dpf-plugins-vst)";
        }
    }
    const HostRun run = runHost(c.arguments, std::filesystem::temp_directory_path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const auto& part : c.expectedParts) {
        // EXPECT lets one run report every missing part. The match is literal, so the two spaces
        // in "Master  dB" count.
        EXPECT_NE(run.out.find(part), std::string::npos) << "'" << part << "' missing from:\n" << run.out;
    }
}

// The lambda at the end turns each case's name into the test's suffix, so names must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Plugins, Info,
    ::testing::Values(InfoCase{"Ours",
                               {"info"},
                               {"Ombrelux", "Quillvane", "0x636a3921 'cj9!'", "1 (effect)", "32 frames",
                                "0x00000010 (replacing)", "Master  dB", "Standard", "7  Buggy One"}},
                      InfoCase{"ThirdParty",
                               {"info", "--plugin", "/usr/lib/vst/3BandEQ-vst.so"},
                               {"3 Band EQ", "DISTRHO", "'D3EQ'", "Low-Mid Freq"}}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.name); });

class Help : public ::testing::TestWithParam<const char*> {};

TEST_P(Help, ExplainsTheSubcommandAndSucceeds) {
    const HostRun run = runHost({GetParam(), "--help"}, std::filesystem::temp_directory_path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // For "render" this looks for "ombrelux render" in standard output, so help sent to the error
    // stream would fail.
    EXPECT_NE(run.out.find(std::string("ombrelux ") + GetParam()), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Subcommands, Help, ::testing::Values("render", "info", "demo"));

TEST(PluginSearch, ACopyOfTheProgramOutsideTheBuildIgnoresTheBuildsPlugin) {
    ScratchFolder folder;
    std::filesystem::copy_file(OMBRELUX_HOST_PATH, folder / "ombrelux");
    HostRunLimits copy = withEnvironment({"HOME=" + folder.path().string()});
    copy.program = folder / "ombrelux";
    const HostRun run = runHost({"info"}, folder.path(), copy);
    // Either nothing is found, or an installed plug-in is: never the build's own file.
    if (run.exitCode != 0) {
        EXPECT_NE(run.err.find("the Ombrelux plug-in was not found"), std::string::npos) << run.err;
    }
    // Checked whatever the exit code, and in both streams, since the path could appear in a
    // listing or in an error message.
    EXPECT_EQ(run.out.find(OMBRELUX_PLUGIN_PATH), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find(OMBRELUX_PLUGIN_PATH), std::string::npos) << run.err;
}

TEST(PluginSearch, TheProgramInItsBuildFolderFindsTheBuildsPlugin) {
    ScratchFolder folder;
    const HostRun run = runHost({"info"}, folder.path(), withEnvironment({"HOME=" + folder.path().string()}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Exit code 0 is not enough, as an installed plug-in could give it too; the printed path shows
    // which one was loaded.
    EXPECT_NE(run.out.find(OMBRELUX_PLUGIN_PATH), std::string::npos) << run.out;
}

TEST(Usage, NoSubcommandIsAnError) {
    const HostRun run = runHost({}, std::filesystem::temp_directory_path());
    // Any nonzero code will do; the text below ties the failure to the absent subcommand.
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("subcommand"), std::string::npos) << run.err;
}

}  // namespace
