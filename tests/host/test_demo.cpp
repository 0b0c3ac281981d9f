// `demo` end to end: it must leave playable audio and a readable picture.
#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "audio_fixture.h"
#include "host_runner.h"
#include "scratch_folder.h"

namespace {

// Runs the host's `demo` command in a scratch folder and judges it by its exit code, its printed
// text and the files left in `out`. One test starts from nothing and decodes what was written; the
// others plant files first, then check what becomes of them without and with --force. The names in
// this array drive both the per-file checks and the expected number of files, so they must match
// the command's output names exactly.
constexpr const char* kProgramFiles[] = {
    "0-mild-saturation.wav", "1-full-drive.wav", "2-powered-attack.wav", "3-hard-rock.wav",
    "4-smoky-tube.wav",      "5-tingly.wav",     "6-yet-another-drive.wav", "7-buggy-one.wav",
};

TEST(Demo, WritesTheSignalOneFilePerProgramAndThePicture) {
    ScratchFolder folder;
    const HostRun run = runHost({"demo", "out", "--quiet"}, folder.path());
    // ASSERT ends the test here: after a failed run, the reads below would only pile further
    // failures on the real one.
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const Audio input = readAudio(folder / "out" / "input.wav");
    ASSERT_EQ(input.channels, 2);
    ASSERT_GT(input.frames(), 0);
    for (const char* name : kProgramFiles) {
        SCOPED_TRACE(name);
        const Audio rendered = readAudio(folder / "out" / name);
        EXPECT_EQ(rendered.channels, input.channels);
        EXPECT_EQ(rendered.sampleRate, input.sampleRate);
        EXPECT_EQ(rendered.frames(), input.frames());
        // With channels, rate and length equal, this is the check that catches a program passing
        // its input through untouched.
        EXPECT_NE(rendered.samples, input.samples);
        EXPECT_NE(run.out.find(name), std::string::npos) << "the table names each file";
    }

    cairo_surface_t* picture = cairo_image_surface_create_from_png((folder / "out" / "ombrelux-demo.png").c_str());
    EXPECT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    EXPECT_GT(cairo_image_surface_get_width(picture), 0);
    EXPECT_GT(cairo_image_surface_get_height(picture), 0);
    cairo_surface_destroy(picture);

    const auto entries = ScratchFolder::entriesOf(folder / "out");
    // Eight renders plus input.wav and the picture make 10 entries; a leftover temporary file
    // would make 11.
    EXPECT_EQ(entries.size(), std::size(kProgramFiles) + 2) << "only the signal, the renders and the picture";
}

std::string contentsOf(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string, so a deleted file also fails a
    // comparison with "mine\n".
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder that already holds a file of one of the demo's names: the user's, not
// ours to replace. The demo names it and stops before writing anything.
class DemoOverExistingFile : public ::testing::TestWithParam<const char*> {};

TEST_P(DemoOverExistingFile, IsRefusedWithTheFileNamedAndLeftAsItWas) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder / "out");
    // The unnamed stream closes at the end of the statement, so the text is in the file before the
    // host starts.
    std::ofstream(folder / "out" / GetParam()) << "mine\n";
    std::ofstream(folder / "out" / "notes.txt") << "mine too\n";

    const HostRun run = runHost({"demo", "out", "--quiet"}, folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(std::string("refusing to replace files in 'out': ") + GetParam()), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("--force"), std::string::npos) << run.err;
    EXPECT_EQ(contentsOf(folder / "out" / GetParam()), "mine\n");
    // The two are the planted file and notes.txt; output begun before the refusal would show up as
    // a third.
    EXPECT_EQ(ScratchFolder::entriesOf(folder / "out").size(), 2u) << "nothing else written";
}

INSTANTIATE_TEST_SUITE_P(Names, DemoOverExistingFile,
                         ::testing::Values("input.wav", "3-hard-rock.wav", "ombrelux-demo.png"));

TEST(Demo, ForceReplacesTheFilesOfItsNamesAndNothingElse) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder / "out");
    std::ofstream(folder / "out" / "input.wav") << "mine\n";
    std::ofstream(folder / "out" / "notes.txt") << "mine too\n";

    const HostRun run = runHost({"demo", "out", "--quiet", "--force"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The planted text holds no audio, so a positive frame count shows that input.wav was
    // replaced.
    EXPECT_GT(readAudio(folder / "out" / "input.wav").frames(), 0);
    EXPECT_EQ(contentsOf(folder / "out" / "notes.txt"), "mine too\n");
}

}  // namespace
