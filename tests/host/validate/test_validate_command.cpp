// `ombrelux validate` as a user runs it: the report on standard output, the exit
// status, and errors for what cannot be validated.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixture_paths.h"
#include "host_runner.h"
#include "segfault_ending.h"

namespace {

// Puts the subcommand in front, so that each test lists only what follows `validate` on the
// command line.
HostRun validate(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"validate"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runHost(all, std::filesystem::temp_directory_path());
}

// The list mixes a name and a number: "10" selects the check reported as junk. The ID is printed
// both as text and as its bytes, F 0x46, x 0x78, t 0x74, r 0x72.
TEST(ValidateCommand, ReportsEachCheckAndSucceedsWithoutFailures) {
    const HostRun run = validate({fixturePath("clean").string(), "--check", "identity,10"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(
        run.out.find("\"Fixture\" by \"\", ID 'Fxtr' (0x46787472), 2 in / 2 out, 1 parameter, 3 programs, delay 4"),
        std::string::npos)
        << run.out;
    // The spaces are part of what is tested: the number is right-aligned in two columns and the
    // name padded to twelve, then one space. "identity" is thus followed by five spaces and "junk"
    // by nine.
    EXPECT_NE(run.out.find(" 1 identity     PASS  "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("10 junk         PASS  "), std::string::npos) << run.out;
    // The text stops after the seed, so whatever the summary prints next can change without
    // breaking this test.
    EXPECT_NE(run.out.find("2 checks: 2 PASS, 0 WARN, 0 FAIL (seed 1"), std::string::npos) << run.out;
}

// Here -c is given twice instead of one list with commas. The crash in junk must count as that
// check's failure and leave programs its own result, and the exit status is 1, not the 2 of a
// plug-in that cannot be tested.
TEST(ValidateCommand, FailsWhenACheckFailsAndGoesOnToTheNext) {
    const HostRun run = validate({fixturePath("null_text").string(), "-c", "junk", "-c", "programs"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find(std::string("10 junk         FAIL  ") + kSegfaultEnding), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" 9 programs     PASS"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("validate: 1 check failed"), std::string::npos) << run.err;
}

// The summary line shows the URI where a VST has its ID, and presets where it has programs. The
// programs check still runs, by applying the 3 presets, and the report names the parts that do not
// carry over.
TEST(ValidateCommand, TakesAnLv2BundleAndSaysWhatHasNoLv2Meaning) {
    const HostRun run = validate({fixturePath("lv2/clean").string(), "--check", "identity,programs"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\"Fixture\" by \"\", <urn:ombrelux:test:lv2-fixture:clean>, 2 in / 2 out, "
                           "2 control inputs, 3 presets, a latency port, LV2"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(" 9 programs     PASS  3 presets applied"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("no LV2 meaning: program numbers and names"), std::string::npos) << run.out;
}

// No plug-in is named, so the format alone must lead to our own build; the "Validating" line
// proves which one was taken.
TEST(ValidateCommand, FormatLv2ValidatesOurLv2Build) {
    const HostRun run = validate({"--format", "lv2", "--check", "identity"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Validating urn:quillvane:ombrelux"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" 1 identity     PASS  named \"Ombrelux\""), std::string::npos) << run.out;
}

// Runs once for each plug-in format. The crash is charged to identity alone, while lifecycle and
// rates-blocks must still pass.
TEST(ValidateCommand, ACrashOnLoadingAgainIsReportedOnceAndTheOtherChecksStillRun) {
    for (const char* fixture : {"crashes_on_reload", "lv2/crashes_on_reload"}) {
        SCOPED_TRACE(fixture);
        const HostRun run = validate({fixturePath(fixture).string(), "-c", "identity,lifecycle,rates-blocks"});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        const std::string fault = "when loaded again in the same process";
        const size_t first = run.out.find(fault);
        EXPECT_NE(first, std::string::npos) << run.out;
        // Searching from one past the first hit finds any second report. If there was no first
        // hit, npos + 1 wraps to 0 and the search covers the whole text, so this line adds no
        // second failure.
        EXPECT_EQ(run.out.find(fault, first + 1), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(std::string(" 1 identity     FAIL  ") + kSegfaultEnding), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find(" 2 lifecycle    PASS"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(" 3 rates-blocks PASS"), std::string::npos) << run.out;
    }
}

// A command line that must end before any check, with a fragment of the error it must give. Rows
// that leave out the exit code get 2.
struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
    /// 2: the plug-in could not be tested; 1: the command line asked for what is not there.
    int exitCode = 2;
};

// GoogleTest finds this overload by the argument's namespace and prints the case name where it
// would otherwise dump the struct's bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ValidateRefusals : public ::testing::TestWithParam<RefusalCase> {};

// "checks:" belongs to the closing summary, so its absence shows that no run was completed. The
// newline test holds the error to a single terminated line.
TEST_P(ValidateRefusals, SayWhy) {
    const HostRun run = validate(GetParam().arguments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("checks:"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

// UnknownCheck alone expects 1, because its plug-in is fine and only the request is wrong. The
// fixture directory serves as a folder that exists but is not a bundle itself, which differs from
// the missing file.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateRefusals,
    ::testing::Values(
        RefusalCase{"UnknownCheck", {fixturePath("clean").string(), "-c", "speed"}, "no check called 'speed'", 1},
        RefusalCase{"MissingFile", {"/nonexistent/plugin.so"}, "cannot load plug-in '/nonexistent/plugin.so'"},
        RefusalCase{"NoReplacingProcessFunction",
                    {fixturePath("no_process_function").string()},
                    "cannot be tested: its effect record has no replacing process function"},
        RefusalCase{"CrashWhileLoading", {fixturePath("crashes_on_load").string()}, kSegfaultEnding},
        RefusalCase{"UnknownLv2Uri", {"urn:ombrelux:test:nothing-here"}, "no LV2 plug-in <urn:ombrelux:test:nothing-here>"},
        RefusalCase{"FolderWithoutBundle", {VALIDATE_FIXTURE_DIR}, "is not an LV2 bundle"},
        RefusalCase{"Lv2FeatureNotOffered",
                    {fixturePath("lv2/needs_unknown_feature").string()},
                    "needs features this host does not offer: urn:ombrelux:test:no-such-feature"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
