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

namespace {

using Snapshot = std::map<std::string, std::string>;

/// Every entry of the folder with its contents, so that a new, removed or changed
/// file shows as a difference.
Snapshot snapshotOf(const ScratchFolder& folder) {
    Snapshot snapshot;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory()) {
            snapshot[name] = "<folder>";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        snapshot[name] = (entry.is_symlink() ? "<link>" : "") + contents.str();
    }
    return snapshot;
}

void writeText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

void stereoInput(const ScratchFolder& folder) { writeAudio(folder / "in.wav", testSignal(2, 44100, 4410)); }

struct BadInput {
    const char* name;
    void (*prepare)(const ScratchFolder&);
    std::vector<std::string> arguments;
    std::vector<std::string> messageParts;  // each must appear in the message
    HostRunLimits limits = {};
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, FailsClearlyAndLeavesTheFolderAsItWas) {
    const BadInput& c = GetParam();
    ScratchFolder folder;
    c.prepare(folder);
    const Snapshot before = snapshotOf(folder);

    std::vector<std::string> arguments = {"render"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const HostRun run = runHost(arguments, folder.path(), c.limits);

    EXPECT_NE(run.exitCode, 0);
    EXPECT_LT(run.exitCode, 128) << "ended by a signal: " << run.err;
    for (const auto& part : c.messageParts) {
        EXPECT_NE(run.err.find(part), std::string::npos) << "'" << part << "' missing from: " << run.err;
    }
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(snapshotOf(folder), before);
}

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
         stereoInput(f);
         std::filesystem::create_hard_link(f / "in.wav", f / "link.wav");
     },
     {"in.wav", "link.wav"}, {"refusing", "'link.wav'"}},
    {"OutputIsSymlinkToInput",
     [](const ScratchFolder& f) {
         stereoInput(f);
         std::filesystem::create_symlink("in.wav", f / "alias.wav");
     },
     {"in.wav", "alias.wav"}, {"refusing", "'alias.wav'"}},
    {"OutputIsAFolder", [](const ScratchFolder& f) {
         stereoInput(f);
         std::filesystem::create_directory(f / "out.wav");
     },
     {"in.wav", "out.wav"}, {"'out.wav'", "directory"}},
    {"OutputFolderMissing", stereoInput, {"in.wav", "nowhere/out.wav"}, {"'nowhere/out.wav'", "No such file"}},
    {"OutputExtensionUnknown", stereoInput, {"in.wav", "out.xyz"}, {"'out.xyz'", ".wav", ".flac"}},
    {"FloatIntoFlac", stereoInput, {"in.wav", "out.flac", "--float"}, {"'out.flac'", "32-bit float"}},
    {"UnknownProgramName", stereoInput, {"in.wav", "out.wav", "-p", "Clean"},
     {"unknown program 'Clean'", "0 \"Mild Saturation\"", "7 \"Buggy One\""}},
    {"ProgramIndexTooHigh", stereoInput, {"in.wav", "out.wav", "-p", "8"}, {"unknown program '8'", "7 \"Buggy One\""}},
    {"UnknownParameter", stereoInput, {"in.wav", "out.wav", "-s", "Drive=0.5"},
     {"unknown parameter 'Drive'", "Type, Gain, Edge, Bias, Master"}},
    {"ValueAboveOne", stereoInput, {"in.wav", "out.wav", "-s", "Gain=1.5"}, {"Gain", "0 to 1"}},
    {"ValueBelowZero", stereoInput, {"in.wav", "out.wav", "-s", "Master=-0.1"}, {"Master", "0 to 1"}},
    {"ValueNotANumber", stereoInput, {"in.wav", "out.wav", "-s", "Edge=nan"}, {"Edge", "0 to 1"}},
    {"UnknownModeName", stereoInput, {"in.wav", "out.wav", "-s", "Type=Fuzz"},
     {"'Fuzz'", "Standard, Tube, Frizz, Water"}},
    {"SettingWithoutValue", stereoInput, {"in.wav", "out.wav", "-s", "Gain"}, {"NAME=VALUE"}},
    {"BlockSizeZero", stereoInput, {"in.wav", "out.wav", "-b", "0"}, {"block-size", "1 to 65536"}},
    {"PluginMissing", stereoInput, {"in.wav", "out.wav", "--plugin", "absent.so"}, {"'absent.so'"}},
    {"PluginIsText", [](const ScratchFolder& f) {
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
    // A write that fails half-way, as on a full disk: the file-size limit stops the
    // output well before its end.
    {"DiskFullHalfWay", [](const ScratchFolder& f) { writeAudio(f / "in.wav", testSignal(2, 44100, 44100)); },
     {"in.wav", "out.wav", "--float"}, {"'out.wav'", "failed"}, {.maxFileBytes = 64 * 1024}},
};

INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST(RenderFailure, PluginCrashingHalfWayLeavesNothingBehind) {
    ScratchFolder folder;
    writeAudio(folder / "in.wav", testSignal(2, 44100, 44100));
    const Snapshot before = snapshotOf(folder);

    const HostRun run = runHost({"render", "in.wav", "out.wav", "--plugin", FIXTURE_DIES_WHILE_PROCESSING_PATH},
                                folder.path());

    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(snapshotOf(folder), before);
}

TEST(RenderFailure, KeepsAnExistingOutputAsItWas) {
    ScratchFolder folder;
    writeAudio(folder / "in.wav", testSignal(2, 44100, 44100));
    writeText(folder / "out.wav", "the previous take");
    const Snapshot before = snapshotOf(folder);

    const HostRun run = runHost({"render", "in.wav", "out.wav", "--float"}, folder.path(), {.maxFileBytes = 64 * 1024});

    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(snapshotOf(folder), before);
}

}  // namespace
