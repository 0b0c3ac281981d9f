// An LV2 bundle that cannot give its plug-in is refused in one line that says
// why, by `validate` before any check and by the other commands, with none of
// lilv's own lines unless asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fixture_paths.h"
#include "host_runner.h"
#include "scratch_folder.h"

namespace {

// One way to damage the bundle and the refusal it must lead to. breakIt is a plain function
// pointer, so the lambdas in the table must capture nothing.
struct BrokenBundle {
    const char* name;
    /// Breaks a copy of the clean fixture's bundle.
    void (*breakIt)(const std::filesystem::path& bundle);
    // Searched for inside standard error, so it leaves out what varies, such as the scratch path
    // in front of "fixture.so'" or text that follows "cannot be loaded: ".
    const char* reason;
};

// The bundle copy already holds a fixture.so, and copy_file reports an error for an existing
// target unless told to overwrite it.
void replaceBinary(const std::filesystem::path& bundle, const std::filesystem::path& with) {
    std::filesystem::copy_file(with, bundle / "fixture.so", std::filesystem::copy_options::overwrite_existing);
}

// Changes the first occurrence only. When `from` is absent the assertion leaves this helper with
// the file untouched, and the fatal failure raised during SetUp makes GoogleTest skip the test
// body.
void replaceInFile(const std::filesystem::path& file, const std::string& from, const std::string& to) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    // Opening for output empties the file, so the whole text must have been read before this line.
    std::ofstream(file) << text;
}

const BrokenBundle kBroken[] = {
    {"BinaryMissing", [](const auto& bundle) { std::filesystem::remove(bundle / "fixture.so"); },
     "fixture.so', named in its description, is missing"},
    {"BinaryNoLibrary", [](const auto& bundle) { std::ofstream(bundle / "fixture.so") << "not a library"; },
     "fixture.so' cannot be loaded: "},
    {"NoDescriptorFunction", [](const auto& bundle) { replaceBinary(bundle, fixturePath("clean")); },
     "fixture.so' has no lv2_descriptor"},
    {"DescriptorsWithoutTheUri", [](const auto& bundle) { replaceBinary(bundle, fixturePath("lv2/hangs") / "fixture.so"); },
     "fixture.so' does not describe <urn:ombrelux:test:lv2-fixture:clean> (its lv2_descriptor gives 1 other plug-in)"},
    {"PortSymbolNotASymbol", [](const auto& bundle) { replaceInFile(bundle / "fixture.ttl", "\"drive\"", "\"2 drive\""); },
     "has ports that cannot be read: its description names 7, of which 0 could be read"},
    {"TurtleThatDoesNotParse", [](const auto& bundle) { std::ofstream(bundle / "fixture.ttl", std::ios::app) << "\nthis is ; not turtle .\n"; },
     "its Turtle does not parse: fixture.ttl line "},
};

class UnloadableLv2 : public ::testing::TestWithParam<BrokenBundle> {
protected:
    // Every case breaks its own fresh copy, so the damage never reaches the fixture or another
    // case.
    void SetUp() override {
        std::filesystem::copy(fixturePath("lv2/clean"), bundle);
        GetParam().breakIt(bundle);
    }
    ScratchFolder scratch;
    // Initialised from scratch, so it must stay declared after it.
    std::filesystem::path bundle = scratch / "broken.lv2";
};

TEST_P(UnloadableLv2, IsRefusedInOneLineThatSaysWhy) {
    for (const char* command : {"validate", "info"}) {
        SCOPED_TRACE(command);
        // Comparing with a std::string compares the text, where two char pointers would compare
        // addresses.
        const HostRun run = command == std::string("validate") ? runHost({"validate", bundle.string()}, scratch.path())
                                                               : runHost({"info", "--plugin", bundle.string()}, scratch.path());
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
        // The first newline must be the last character: "abc\n" has it at 3 and a size of 4. Empty
        // output would also pass, as both sides become npos, but then the search for the reason
        // has already failed.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        // A check's name in the output would mean that the checks had begun.
        EXPECT_EQ(run.out.find("identity"), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find("lilv"), std::string::npos) << run.err;
    }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Bundles, UnloadableLv2, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

// Same damage as TurtleThatDoesNotParse, but here lilv's lines must appear beside the host's own
// reason, so the output is not held to one line.
TEST(UnloadableLv2Verbose, ShowsWhatLilvSaysWhenAskedTo) {
    ScratchFolder scratch;
    const std::filesystem::path bundle = scratch / "broken.lv2";
    std::filesystem::copy(fixturePath("lv2/clean"), bundle);
    std::ofstream(bundle / "fixture.ttl", std::ios::app) << "\nthis is ; not turtle .\n";
    const HostRun run = runHost({"validate", "--verbose", bundle.string()}, scratch.path());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("lilv"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("its Turtle does not parse: fixture.ttl line "), std::string::npos) << run.err;
}

}  // namespace
