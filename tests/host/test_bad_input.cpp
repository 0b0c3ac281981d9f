// Every way a render can be asked wrongly or fail half-way: one clear message
// naming what is wrong, a non-zero exit, and the folder exactly as it was before
// (no output, no temporary file, the input untouched).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "audio_fixture.h"
#include "host_runner.h"
#include "scratch_folder.h"
#include "validate/fixture_paths.h"
#include "validate/segfault_ending.h"

namespace {

using Snapshot = std::map<std::string, std::string>;

/// Every entry of the folder with its contents, so that a new, removed or changed
/// file shows as a difference.
Snapshot snapshotOf(const ScratchFolder& folder) {
    Snapshot snapshot;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory()) {
            // A folder is recorded by its presence alone, so a change inside a subfolder does not
            // show in the comparison.
            snapshot[name] = "<folder>";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        // Reading goes through a symbolic link to its target. The prefix keeps a link distinct
        // from a regular file with the same contents, so a render that replaced the link by a file
        // would be noticed.
        snapshot[name] = (entry.is_symlink() ? "<link>" : "") + contents.str();
    }
    return snapshot;
}

// The temporary stream closes at the end of the statement, so the text is on disk before a
// snapshot is taken or the program starts.
void writeText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// A tenth of a second, 4410 frames at 44100 Hz, for cases where the length of the audio does not
// matter.
void stereoInput(const ScratchFolder& folder) { writeAudio(folder / "in.wav", testSignal(2, 44100, 4410)); }

// Long enough to run into the file-size limits: a second of stereo float takes 44100 * 2 * 4 =
// 352800 bytes, against a limit of 65536.
void secondOfInput(const ScratchFolder& folder) { writeAudio(folder / "in.wav", testSignal(2, 44100, 44100)); }

/// An Ogg Vorbis file of a second cut off after `bytes`, as an interrupted download leaves it.
void truncatedOgg(const ScratchFolder& folder, std::uintmax_t bytes) {
    // The file is encoded whole and then cut, so its headers are genuine and only the tail is
    // gone. The rename leaves in.ogg as the folder's one new entry.
    writeAudio(folder / "whole.ogg", testSignal(2, 44100, 44100), SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    std::filesystem::resize_file(folder / "whole.ogg", bytes);
    std::filesystem::rename(folder / "whole.ogg", folder / "in.ogg");
}

// Just past the headers, before the first complete audio page.
void oggWithoutAudio(const ScratchFolder& folder) { truncatedOgg(folder, 6000); }

/// The input and the output of an earlier render, which a failed one must keep.
void inputAndEarlierTake(const ScratchFolder& folder) {
    // The earlier output is plain text, not audio. It only has to be recognizable, since the
    // snapshot compares bytes.
    stereoInput(folder);
    writeText(folder / "out.wav", "the previous take");
}

// Headers that disagree with the audio that follows them, as an interrupted copy or
// an unfinished recording leaves them: 16-bit stereo, so four bytes per frame.
constexpr int64_t kHeaderFrames = 4410;
constexpr int64_t kFrameBytes = 4;

// Selects the header layout to damage. The two differ in the name of the audio chunk, in what
// stands between its header and the first sample, and in where the number of frames is stated.
enum class Container { Wav, Aiff };

// Binary mode and a string as the buffer keep zero bytes, so offsets found in the result are
// offsets in the file.
std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// Replaces the whole file. The stream is a temporary, so the data is flushed and the file closed
// when this returns.
void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

/// The 16-bit test signal as in.wav or in.aiff, and where its audio chunk's header is.
std::size_t writeIntact(const ScratchFolder& folder, Container container, const std::string& name) {
    // The returned offset is that of the chunk's four-letter name, found by its first occurrence
    // in the file. The four-byte size follows at offset + 4 and the chunk's contents at offset +
    // 8; cutAfter and zeroInHeader compute their positions from this.
    writeAudio(folder / name, testSignal(2, 44100, kHeaderFrames),
               (container == Container::Wav ? SF_FORMAT_WAV : SF_FORMAT_AIFF) | SF_FORMAT_PCM_16);
    return bytesOf(folder / name).find(container == Container::Wav ? "data" : "SSND");
}

/// Audio beyond `frames` cut off, the header left promising all of it.
void cutAfter(const ScratchFolder& folder, Container container, const std::string& name, int64_t frames) {
    const std::size_t chunk = writeIntact(folder, container, name);
    // AIFF's sound chunk has an offset and a block size before its samples.
    const std::size_t audio = chunk + 8 + (container == Container::Aiff ? 8 : 0);
    // Samples start at chunk + 8 in WAV and at chunk + 16 in AIFF. Keeping 2500 frames leaves 2500
    // * 4 = 10000 bytes of audio after that point, and 0 frames leaves the headers alone.
    std::filesystem::resize_file(folder / name, audio + static_cast<std::size_t>(frames * kFrameBytes));
}

/// The audio chunk's size written as 0 (AIFF: only its prefix, and no frames in
/// the common chunk either), the audio still there.
void zeroInHeader(const ScratchFolder& folder, Container container, const std::string& name) {
    const std::size_t chunk = writeIntact(folder, container, name);
    std::string bytes = bytesOf(folder / name);
    if (container == Container::Wav) {
        // Only the size field right after the chunk's name changes. The samples and the size of
        // the enclosing RIFF form stay as written.
        bytes.replace(chunk + 4, 4, std::string(4, '\0'));
    } else {
        // An AIFF sound chunk's size counts its offset and block-size fields, so 8 stands for no
        // samples at all. AIFF numbers are big-endian, which puts the 8 in the last byte. The
        // explicit length is needed because the string would otherwise end at its first zero byte.
        bytes.replace(chunk + 4, 4, std::string("\0\0\0\x08", 4));
        const std::size_t common = bytes.find("COMM");
        // After COMM come four bytes of chunk size and two of channel count, so the frame count
        // starts at 4 + 4 + 2 = 10. It has to be cleared as well, or the header would still state
        // the 4410 frames.
        bytes.replace(common + 10, 4, std::string(4, '\0'));
    }
    writeBytes(folder / name, bytes);
}

// These strings are initialized at run time, in the order they are written. They have to stay
// above kBadInputs, whose rows copy them; below it, the rows would be built from strings that do
// not exist yet.
const std::string kCrashingPlugin = fixturePath("crashes_in_process").string();
// Hangs in its run call when given 7 frames.
const std::string kHangingLv2Plugin = fixturePath("lv2/hangs").string();
// Long enough for a loaded machine to load a plug-in well within it.
const std::string kHangLimit = "1";
// The 1 in this text is kHangLimit as the message prints it, so the two change together. The
// trailing space lets a row append the step the plug-in was stuck in.
const std::string kHangMessage = "did not return within 1 s while ";

// One row of the table: how to fill the folder, what to ask of the render, and what its message
// must contain. prepare is a plain function pointer, so a row can name a function or use a lambda,
// but the lambda cannot capture anything.
struct BadInput {
    const char* name;
    void (*prepare)(const ScratchFolder&);
    std::vector<std::string> arguments;
    std::vector<std::string> messageParts;  // each must appear in the message
    HostRunLimits limits = {};
};

// GoogleTest finds this by the argument's type and prints the row's name in failure reports,
// instead of a dump of the structure's bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

// Prepares the folder, records it, runs the render and records the folder again. The checks are
// EXPECTs, so one run reports each thing that went wrong: exit code, message, standard output and
// folder.
TEST_P(BadInputTest, FailsClearlyAndLeavesTheFolderAsItWas) {
    const BadInput& c = GetParam();
    ScratchFolder folder;
    c.prepare(folder);
    // Taken after prepare, so the row's own files count as the state to be kept. The captures of
    // standard output and error lie in a folder of their own and do not disturb the comparison.
    const Snapshot before = snapshotOf(folder);

    std::vector<std::string> arguments = {"render"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const HostRun run = runHost(arguments, folder.path(), c.limits);

    EXPECT_NE(run.exitCode, 0);
    // runHost reports death by a signal as 128 plus its number, for example 139 for SIGSEGV. A
    // plug-in may crash, but the host must live on to report it and exit with a code of its own.
    EXPECT_LT(run.exitCode, 128) << "ended by a signal: " << run.err;
    for (const auto& part : c.messageParts) {
        EXPECT_NE(run.err.find(part), std::string::npos) << "'" << part << "' missing from: " << run.err;
    }
    // Errors belong on standard error; anything on standard output would reach a script that reads
    // the results.
    EXPECT_EQ(run.out, "");
    // Map equality covers names as well as contents, so a leftover temporary file fails this even
    // when the input and the earlier output are untouched.
    EXPECT_EQ(snapshotOf(folder), before);
}

// Each row gives a test name, the preparation, the arguments after "render", the parts of the
// message and, where needed, limits for the run. The name becomes part of the GoogleTest name, so
// it must be unique in the table and made of letters and digits. Message parts are searched for
// separately, so their order within the text does not matter.
const BadInput kBadInputs[] = {
    {"MissingInput", [](const ScratchFolder&) {}, {"missing.wav", "out.wav"}, {"'missing.wav'", "no such file"}},
    {"InputIsAFolder", [](const ScratchFolder& f) { std::filesystem::create_directory(f / "folder"); },
     {"folder", "out.wav"}, {"'folder'", "directory"}},
    {"InputIsNotAudio", [](const ScratchFolder& f) { writeText(f / "in.wav", "not audio at all"); },
     {"in.wav", "out.wav"}, {"cannot read 'in.wav'"}},
    {"InputHasThreeChannels", [](const ScratchFolder& f) { writeAudio(f / "in.wav", testSignal(3, 44100, 100)); },
     {"in.wav", "out.wav"}, {"'in.wav'", "3 channels", "mono and stereo"}},
    {"OutputIsInputSpelledOtherwise", stereoInput, {"in.wav", "./in.wav"}, {"refusing", "input file"}},
    {"OutputIsHardLinkToInput",
     [](const ScratchFolder& f) {
         // Both names lead to the same file on disk, so comparing paths cannot tell that the
         // output is the input. Writing to link.wav in place would overwrite the audio being read.
         stereoInput(f);
         std::filesystem::create_hard_link(f / "in.wav", f / "link.wav");
     },
     {"in.wav", "link.wav"}, {"refusing", "'link.wav'"}},
    {"OutputIsSymlinkToInput",
     [](const ScratchFolder& f) {
         // A relative link target is resolved from the folder that holds the link, so "in.wav" is
         // the input beside it, whatever the working directory.
         stereoInput(f);
         std::filesystem::create_symlink("in.wav", f / "alias.wav");
     },
     {"in.wav", "alias.wav"}, {"refusing", "'alias.wav'"}},
    {"OutputIsAFolder", [](const ScratchFolder& f) {
         // The folder is named out.wav so that its extension passes as a known format and the
         // refusal has to come from its being a directory.
         stereoInput(f);
         std::filesystem::create_directory(f / "out.wav");
     },
     {"in.wav", "out.wav"}, {"'out.wav'", "directory"}},
    {"OutputFolderMissing", stereoInput, {"in.wav", "nowhere/out.wav"}, {"'nowhere/out.wav'", "No such file"}},
    {"OutputExtensionUnknown", stereoInput, {"in.wav", "out.xyz"}, {"'out.xyz'", ".wav", ".flac"}},
    // Sound Designer II needs a resource fork; it is not offered, so it is refused up front.
    {"OutputSd2", stereoInput, {"in.wav", "out.sd2"}, {"'out.sd2'", "cannot tell the format", ".flac"}},
    {"InputOggWithoutAudio", oggWithoutAudio, {"in.ogg", "out.wav"}, {"'in.ogg'", "no audio could be decoded"}},
    {"FloatIntoFlac", stereoInput, {"in.wav", "out.flac", "--float"}, {"'out.flac'", "32-bit float"}},
    {"UnknownProgramName", stereoInput, {"in.wav", "out.wav", "-p", "Clean"},
     {"unknown program 'Clean'", "0 \"Mild Saturation\"", "7 \"Buggy One\""}},
    {"ProgramIndexTooHigh", stereoInput, {"in.wav", "out.wav", "-p", "8"}, {"unknown program '8'", "7 \"Buggy One\""}},
    {"UnknownParameter", stereoInput, {"in.wav", "out.wav", "-s", "Drive=0.5"},
     {"unknown parameter 'Drive'", "Type, Gain, Edge, Bias, Master"}},
    {"ValueAboveOne", stereoInput, {"in.wav", "out.wav", "-s", "Gain=1.5"}, {"Gain", "0 to 1"}},
    {"ValueBelowZero", stereoInput, {"in.wav", "out.wav", "-s", "Master=-0.1"}, {"Master", "0 to 1"}},
    // What `info` shows in its Display column is no normalized value; the message says which column is.
    {"DisplayedNumberForAValue", stereoInput, {"in.wav", "out.wav", "-s", "Master=-30.1030"},
     {"Master", "0 to 1", "normalized", "Value column"}},
    {"ValueNotANumber", stereoInput, {"in.wav", "out.wav", "-s", "Edge=nan"}, {"Edge", "0 to 1"}},
    {"UnknownModeName", stereoInput, {"in.wav", "out.wav", "-s", "Type=Fuzz"},
     {"'Fuzz'", "Standard, Tube, Frizz, Water"}},
    {"SettingWithoutValue", stereoInput, {"in.wav", "out.wav", "-s", "Gain"}, {"NAME=VALUE"}},
    {"BlockSizeZero", stereoInput, {"in.wav", "out.wav", "-b", "0"}, {"block-size", "1 to 65536"}},
    {"PluginMissing", stereoInput, {"in.wav", "out.wav", "--plugin", "absent.so"}, {"'absent.so'"}},
    {"PluginIsText", [](const ScratchFolder& f) {
         // The file exists but holds plain text, so this reaches the loading step, unlike the
         // PluginMissing row, where there is nothing to open.
         stereoInput(f);
         writeText(f / "fake.so", "this is no library");
     },
     {"in.wav", "out.wav", "--plugin", "fake.so"}, {"cannot load plug-in 'fake.so'"}},
    {"PluginIsAProgram", stereoInput, {"in.wav", "out.wav", "--plugin", "/bin/sh"}, {"cannot load plug-in '/bin/sh'"}},
    {"PluginWithoutEntryPoint", stereoInput, {"in.wav", "out.wav", "--plugin", FIXTURE_NO_ENTRY_PATH},
     {"not a VST 2.4 plug-in", "VSTPluginMain"}},
    {"PluginWithWrongMagic", stereoInput, {"in.wav", "out.wav", "--plugin", FIXTURE_WRONG_MAGIC_PATH},
     {"not a VST 2.4 plug-in", "magic"}},
    {"PluginReturnsNoEffect", stereoInput, {"in.wav", "out.wav", "--plugin", FIXTURE_NULL_EFFECT_PATH},
     {"returned no effect"}},
    {"PluginCrashesWhileProcessing", stereoInput, {"in.wav", "out.wav", "--plugin", kCrashingPlugin},
     {"the plug-in '" + kCrashingPlugin + "' " + kSegfaultEnding, "while processing audio"}},
    // A plug-in that never returns from a call is stopped, and named with the step.
    {"PluginHangsOnLoad", inputAndEarlierTake,
     {"in.wav", "out.wav", "--timeout", kHangLimit, "--plugin", FIXTURE_HANGS_ON_LOAD_PATH},
     {"the plug-in '" FIXTURE_HANGS_ON_LOAD_PATH "' ", kHangMessage + "loading", "--timeout"}},
    {"PluginHangsSettingAParameter", inputAndEarlierTake,
     {"in.wav", "out.wav", "--timeout", kHangLimit, "-s", "Only=1", "--plugin", FIXTURE_HANGS_DESCRIBING_PATH},
     {kHangMessage + "setting 'Only=1'"}},
    {"PluginHangsWhileProcessing", inputAndEarlierTake,
     {"in.wav", "out.wav", "--timeout", kHangLimit, "--plugin", FIXTURE_HANGS_WHILE_PROCESSING_PATH},
     {kHangMessage + "processing audio"}},
    {"Lv2PluginHangsWhileProcessing", inputAndEarlierTake,
     {"in.wav", "out.wav", "--timeout", kHangLimit, "-b", "7", "--plugin", kHangingLv2Plugin},
     {kHangMessage + "processing audio"}},
    {"WavWhoseAudioIsAllCutOff", [](const ScratchFolder& f) { cutAfter(f, Container::Wav, "in.wav", 0); },
     {"in.wav", "out.wav"}, {"'in.wav'", "no audio could be decoded", "promises 4410 frames"}},
    {"AiffWhoseAudioIsAllCutOff", [](const ScratchFolder& f) { cutAfter(f, Container::Aiff, "in.aiff", 0); },
     {"in.aiff", "out.wav"}, {"'in.aiff'", "no audio could be decoded", "promises 4410 frames"}},
    // Names left empty, as an unset shell variable leaves them, never mean the default.
    {"EmptyPluginName", stereoInput, {"in.wav", "out.wav", "--plugin", ""},
     {"--plugin: is empty", "leave --plugin out"}},
    {"EmptyProgram", stereoInput, {"in.wav", "out.wav", "-p", ""}, {"--program: is empty", "index"}},
    {"SettingWithoutName", stereoInput, {"in.wav", "out.wav", "-s", "=1"}, {"'=1'", "NAME=VALUE", "no name"}},
    {"SettingWithEmptyValue", stereoInput, {"in.wav", "out.wav", "-s", "Gain="}, {"'Gain='", "NAME=VALUE", "no value"}},
    {"PluginWithAbsurdCounts", stereoInput, {"in.wav", "out.wav", "--plugin", fixturePath("absurd_counts")},
     {"reports 100000000 parameters", "refusing"}},
    {"PluginWithAbsurdDelay", stereoInput, {"in.wav", "out.wav", "--plugin", fixturePath("absurd_delay")},
     {"delay of 2000000000 frames", "refusing"}},
    // Delays an LV2 latency port states that no host can compensate.
    {"Lv2NegativeDelay", stereoInput, {"in.wav", "out.wav", "--plugin", fixturePath("lv2/latency_negative")},
     {"delay of -100 frames is below 0", "refusing"}},
    {"Lv2DelayNotANumber", stereoInput, {"in.wav", "out.wav", "--plugin", fixturePath("lv2/latency_nan")},
     {"delay of NaN frames is not a number", "refusing"}},
    {"Lv2InfiniteDelay", stereoInput, {"in.wav", "out.wav", "--plugin", fixturePath("lv2/latency_infinite")},
     {"delay of infinity frames is longer than 60 s", "refusing"}},
    // Ranges that are not ranges.
    {"SettingWithoutUsableRange", stereoInput,
     {"in.wav", "out.wav", "--plugin", fixturePath("lv2/range_upside_down"), "-s", "gain=0.5"},
     {"Gain has no usable range", "minimum 1 above its maximum 0"}},
    {"SettingNotFiniteWithoutRange", stereoInput,
     {"in.wav", "out.wav", "--plugin", fixturePath("lv2/range_undeclared"), "-s", "gain=inf"},
     {"value inf for Gain is not a finite number", "range is undeclared"}},
    // Writes that fail half-way, as on a full disk: the file-size limit stops the
    // output well before its end. The encoders of compressed formats lose the
    // failure on the way; reading the file back finds it.
    {"DiskFullHalfWay", secondOfInput, {"in.wav", "out.wav", "--float"}, {"'out.wav'", "failed"},
     fileSizeLimit(64 * 1024)},
    {"DiskFullHalfWayFlac", secondOfInput, {"in.wav", "out.flac"}, {"'out.flac'", "failed"},
     fileSizeLimit(16 * 1024)},
    {"DiskFullHalfWayMp3", secondOfInput, {"in.wav", "out.mp3"}, {"'out.mp3'", "failed"}, fileSizeLimit(4 * 1024)},
    {"DiskFullHalfWayOgg", secondOfInput, {"in.wav", "out.ogg"}, {"'out.ogg'", "failed"}, fileSizeLimit(4 * 1024)},
};

INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// The fixture passes three blocks through and kills its process on the fourth, so the input has to
// span at least four blocks. By then audio has already been processed, and the unchanged snapshot
// shows that no partial output stays behind.
TEST(RenderFailure, PluginCrashingHalfWayLeavesNothingBehind) {
    ScratchFolder folder;
    writeAudio(folder / "in.wav", testSignal(2, 44100, 44100));
    const Snapshot before = snapshotOf(folder);

    const HostRun run = runHost({"render", "in.wav", "out.wav", "--plugin", FIXTURE_DIES_WHILE_PROCESSING_PATH},
                                folder.path());

    EXPECT_NE(run.exitCode, 0);
    // SIGKILL cannot be caught, so the message has to come from a process other than the one the
    // plug-in ran in. The host itself still exits and is not ended by the signal.
    EXPECT_NE(run.err.find("the plug-in '" FIXTURE_DIES_WHILE_PROCESSING_PATH "' crashed with SIGKILL"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(snapshotOf(folder), before);
}

TEST(RenderFailure, KeepsAnExistingOutputAsItWas) {
    ScratchFolder folder;
    writeAudio(folder / "in.wav", testSignal(2, 44100, 44100));
    // Stands for a render the user already has under the output's name. The failed run must
    // neither truncate nor delete it.
    writeText(folder / "out.wav", "the previous take");
    const Snapshot before = snapshotOf(folder);

    // The limit of 65536 bytes holds less than a fifth of a second of stereo float audio, so
    // writing fails well after it has begun.
    const HostRun run = runHost({"render", "in.wav", "out.wav", "--float"}, folder.path(), fileSizeLimit(64 * 1024));

    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(snapshotOf(folder), before);
}

// The counterpart of the SettingNotFiniteWithoutRange row: the same plug-in and port, but 50
// instead of inf. A value far outside 0 to 1 must be accepted here, as no declared range exists to
// hold it against.
TEST(RenderSettings, APortWithoutDeclaredRangeTakesAnyFiniteValue) {
    ScratchFolder folder;
    stereoInput(folder);
    const HostRun run = runHost(
        {"render", "in.wav", "out.wav", "--plugin", fixturePath("lv2/range_undeclared").string(), "-s", "gain=50"},
        folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

// A second copy of a plug-in on LV2_PATH, as after an install beside the build:
// lilv's lines about it appear only when asked for.
TEST(LilvMessages, AppearOnlyWithVerbose) {
    ScratchFolder folder;
    const std::filesystem::path bundle = fixturePath("lv2/clean");
    // Both copies keep the bundle's folder name and its URI, so each needs a parent folder of its
    // own. The two parents then become the two entries of LV2_PATH, which are separated by a
    // colon.
    for (const char* copy : {"a", "b"}) {
        std::filesystem::create_directories(folder / copy);
        std::filesystem::copy(bundle, folder / copy / bundle.filename(), std::filesystem::copy_options::recursive);
    }
    HostRunLimits limits;
    limits.environment = {"LV2_PATH=" + (folder / "a").string() + ":" + (folder / "b").string()};
    const std::string uri = "urn:ombrelux:test:lv2-fixture:clean";
    const HostRun quiet = runHost({"info", "--plugin", uri}, folder.path(), limits);
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    // The quiet run has to leave standard error entirely empty. The verbose run below uses the
    // same bundles and environment and differs only in -v, so the message found there is due to
    // that option.
    EXPECT_EQ(quiet.err, "");
    const HostRun verbose = runHost({"info", "-v", "--plugin", uri}, folder.path(), limits);
    ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
    EXPECT_NE(verbose.err.find("Duplicate plugin"), std::string::npos) << verbose.err;
}

// Twice the length used by oggWithoutAudio, which leaves some audio that can be decoded. The
// render then succeeds with a warning, where the shorter file is refused.
TEST(RenderWarnings, InputWithoutItsEndSaysHowMuchWasRead) {
    ScratchFolder folder;
    truncatedOgg(folder, 12000);
    const HostRun run = runHost({"render", "in.ogg", "out.wav"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("warning: 'in.ogg' does not say how long it is (is its end missing?); "),
              std::string::npos)
        << run.err;
    const Audio written = readAudio(folder / "out.wav");
    EXPECT_GT(written.frames(), 0);
    // The expected number is taken from the written file, not fixed in the test, because how many
    // frames survive depends on where the encoder placed its pages. The warning and the output
    // must agree.
    EXPECT_NE(run.err.find(std::to_string(written.frames()) + " frames were read and rendered"), std::string::npos)
        << run.err;
}

// One damaged header and what the render should make of it. The same case type serves both kinds
// of damage, chosen by zeroed.
struct HeaderCase {
    const char* name;
    Container container;
    bool zeroed;               // else cut short
    // For a file cut short this is also the number of frames left in it; for a zeroed header
    // nothing is cut, so it is the full 4410.
    int64_t framesRendered;
    std::string warning;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HeaderDisagreesWithData : public ::testing::TestWithParam<HeaderCase> {};

// libsndfile goes by the file's length where a header promises more, and reads
// nothing where it says 0; the render warns with both numbers, and reads what is there.
TEST_P(HeaderDisagreesWithData, RendersWhatIsThereAndWarnsWithBothNumbers) {
    const HeaderCase& c = GetParam();
    ScratchFolder folder;
    const std::string input = c.container == Container::Wav ? "in.wav" : "in.aiff";
    const std::string intact = c.container == Container::Wav ? "intact.wav" : "intact.aiff";
    // The undamaged file gets a name of its own, because the damaged one is made by writing the
    // same signal again and altering it. The signal is computed without randomness, so both files
    // hold the same samples before the damage.
    writeIntact(folder, c.container, intact);
    if (c.zeroed) {
        zeroInHeader(folder, c.container, input);
    } else {
        cutAfter(folder, c.container, input, c.framesRendered);
    }

    const HostRun run = runHost({"render", input, "out.wav", "--float"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("'" + input + "'"), std::string::npos) << run.err;
    // Renders the intact file with the same settings as a reference, so that a difference between
    // the two outputs can only come from the header.
    ASSERT_EQ(runHost({"render", intact, "whole.wav", "--float"}, folder.path()).exitCode, 0);

    const Audio written = readAudio(folder / "out.wav");
    const Audio whole = readAudio(folder / "whole.wav");
    // Stops the test on a wrong length, since comparing the samples would then add nothing but a
    // very long failure message.
    ASSERT_EQ(written.frames(), c.framesRendered);
    // Comparing the vectors includes their sizes, so they can be equal only when all 4410 frames
    // were rendered. A file cut to 2500 frames is checked by its length and warning alone.
    if (c.zeroed) {
        EXPECT_EQ(written.samples, whole.samples) << "the audio after the header is read as it stands";
    }
}

// The 4410 in the texts is kHeaderFrames written out, here as in the "promises 4410 frames" rows
// of kBadInputs. Changing the constant means changing these texts too, and the 2500 must stay
// below it.
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderDisagreesWithData,
    ::testing::Values(
        HeaderCase{"WavCutShort", Container::Wav, false, 2500,
                   "ended after 2500 frames, but its header promises 4410"},
        HeaderCase{"AiffCutShort", Container::Aiff, false, 2500,
                   "ended after 2500 frames, but its header promises 4410"},
        HeaderCase{"WavSaysZero", Container::Wav, true, kHeaderFrames,
                   "says it holds 0 frames, but 4410 follow it"},
        HeaderCase{"AiffSaysZero", Container::Aiff, true, kHeaderFrames,
                   "says it holds 0 frames, but 4410 follow it"}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// Unlike in BadInput, the arguments start with the command itself, because the rows cover several
// commands. A single message is expected, and it must appear in one piece.
struct BadOptionValue {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
};

void PrintTo(const BadOptionValue& c, std::ostream* os) { *os << c.name; }

class BadOptionValueTest : public ::testing::TestWithParam<BadOptionValue> {};

// A value no command can use is refused before anything runs, with a plain
// message saying what is accepted, never the option parser's internals.
TEST_P(BadOptionValueTest, IsRefusedSayingWhatIsAccepted) {
    // The folder stays empty, so the in.wav that some rows name does not exist. Getting the
    // option's message and not one about a missing file shows that the options are checked before
    // the input is opened.
    ScratchFolder folder;
    const HostRun run = runHost(GetParam().arguments, folder.path());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_LT(run.exitCode, 128) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // Nothing was put into the folder, so a plain emptiness check does what the snapshots do in
    // the tests above.
    EXPECT_TRUE(ScratchFolder::entriesOf(folder.path()).empty());
}

// Beginnings of the expected messages, each completed by the rows. The range ends in "not " and
// takes the quoted value; the format text opens a parenthesis that the row must close. The text
// for an empty plug-in has no option name in front, because validate takes the plug-in as a plain
// argument and the other commands through --plugin.
const std::string kTimeoutRange = "--timeout: must be a number of seconds from 0.001 to 86400, not ";
const std::string kFormatChoices = "--format: must be one of: vst, lv2 (not ";
const std::string kEmptyPlugin = "is empty; give a VST 2.4 binary, an LV2 bundle folder or an LV2 URI";

// The rows with 0 and 1 make sure that a format is accepted by name and not by a number. The
// timeout rows include nan and inf, which parse as floating-point numbers and yet have to be
// refused, and 10s, where a number is followed by something else.
const BadOptionValue kBadOptionValues[] = {
    {"FormatUnknown", {"info", "--format", "LV3"}, kFormatChoices + "'LV3')"},
    {"FormatAsNumber", {"info", "--format", "1"}, kFormatChoices + "'1')"},
    {"FormatAsNumberRender", {"render", "in.wav", "out.wav", "--format", "0"}, kFormatChoices + "'0')"},
    {"FormatAsNumberValidate", {"validate", "--format", "1"}, kFormatChoices + "'1')"},
    {"TimeoutZero", {"render", "in.wav", "out.wav", "--timeout", "0"}, kTimeoutRange + "'0'"},
    {"TimeoutNegative", {"validate", "--timeout", "-1"}, kTimeoutRange + "'-1'"},
    {"TimeoutBeyondADay", {"validate", "--timeout", "1e10"}, kTimeoutRange + "'1e10'"},
    {"TimeoutNaN", {"info", "--timeout", "nan"}, kTimeoutRange + "'nan'"},
    {"TimeoutInfinite", {"demo", "--timeout", "inf"}, kTimeoutRange + "'inf'"},
    {"TimeoutNotANumber", {"demo", "--timeout", "10s"}, kTimeoutRange + "'10s'"},
    {"EmptyPluginInfo", {"info", "--plugin", ""}, "--plugin: " + kEmptyPlugin},
    {"EmptyPluginDemo", {"demo", "--plugin", ""}, "--plugin: " + kEmptyPlugin},
    {"EmptyPluginValidate", {"validate", ""}, kEmptyPlugin},
};

INSTANTIATE_TEST_SUITE_P(Table, BadOptionValueTest, ::testing::ValuesIn(kBadOptionValues),
                         [](const ::testing::TestParamInfo<BadOptionValue>& info) {
                             return std::string(info.param.name);
                         });

// The FormatUnknown row lists the choices in lower case; this makes sure that upper case is
// accepted too. No plug-in is named, so info has to find one by itself for the given format.
TEST(OptionValues, FormatIsTakenInAnyCase) {
    ScratchFolder folder;
    const HostRun run = runHost({"info", "--format", "LV2"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("LV2"), std::string::npos) << run.out;
}

// One wrong command line, complete from the first word on, and the message that must answer it.
struct MistypedCommand {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
};

void PrintTo(const MistypedCommand& c, std::ostream* os) { *os << c.name; }

class MistypedCommandTest : public ::testing::TestWithParam<MistypedCommand> {};

// Expects exit code 1 exactly, where the tests above accept any non-zero code below 128. This also
// tells the program's own refusal from the 127 that startHost's child returns when the program
// cannot be run.
TEST_P(MistypedCommandTest, NamesWhatWasTyped) {
    ScratchFolder folder;
    const HostRun run = runHost(GetParam().arguments, folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_TRUE(ScratchFolder::entriesOf(folder.path()).empty());
}

// In the second row -q comes first and must be accepted, so that the complaint is about the file
// name. The name has to be quoted whole, not taken apart into single-letter options, and the
// message shows how to write it so that it is read as a file.
INSTANTIATE_TEST_SUITE_P(
    Table, MistypedCommandTest,
    ::testing::Values(
        MistypedCommand{"UnknownCommand", {"frobnicate"}, "unknown command 'frobnicate'; the commands are render"},
        MistypedCommand{"FileNameLikeAnOption", {"render", "-q", "-lead.wav", "out.wav"},
                        "unknown option '-lead.wav' (a file whose name starts with '-' is given as ./-lead.wav)"},
        MistypedCommand{"UnknownLongOption", {"render", "--loud", "in.wav", "out.wav"}, "unknown option '--loud'"}),
    [](const ::testing::TestParamInfo<MistypedCommand>& info) { return std::string(info.param.name); });

}  // namespace
