// The output file as the user sees it: it replaces an older one only when it is
// whole, keeps that file's permissions, writes through a symbolic link, and leaves
// no part file behind, whether the render is interrupted, the plug-in crashes, an
// earlier run was killed outright, or the disk fills up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_fixture.h"
#include "host_runner.h"
#include "scratch_folder.h"
#include "validate/fixture_paths.h"

namespace {

// Makes the host write named part files even where the file system offers unnamed
// ones, as it must on FUSE, network and FAT file systems.
const std::vector<std::string> kNamedPartFiles = {"OMBRELUX_NAMED_PART_FILES=1"};
// This is only an upper bound: the polling loop ends as soon as the part file shows up, so a
// normal run never waits this long.
constexpr auto kPartFileWait = std::chrono::seconds(20);
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// A file that is missing or can't be opened reads as an empty string, which differs from any text
// the tests put there.
std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is closed at the end of the statement, so the text is in the file before a
// host is started.
void writeText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// Matches ".part-" anywhere in a name, so it needs to know neither the process number nor the
// ending the host chose.
bool hasPartFile(const std::filesystem::path& folder) {
    for (const auto& name : ScratchFolder::entriesOf(folder)) {
        if (name.find(".part-") != std::string::npos) return true;
    }
    return false;
}

std::string machineName() {
    // Zero-filled and passed one byte short, so the name stays terminated even if gethostname cuts
    // it off.
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

/// The number of a process that has ended: a child started and waited for.
pid_t endedProcess() {
    const pid_t child = fork();
    // _exit skips the exit handlers and stream buffers copied from the test process, which would
    // otherwise run or be flushed twice.
    if (child == 0) _exit(0);
    // Until it is waited for, an ended child remains as a zombie and its number still counts as an
    // existing process.
    waitpid(child, nullptr, 0);
    return child;
}

TEST(OutputFile, ReplacingKeepsTheOldFilesPermissions) {
    ScratchFolder folder;
    writeAudio(folder / "in.wav", testSignal(2, 44100, 2000));
    writeText(folder / "out.wav", "the previous take");
    // Under the common umask of 022 a newly created file would get 0644, so 0640 shows that the
    // mode was carried over.
    ASSERT_EQ(chmod((folder / "out.wav").c_str(), 0640), 0);

    const HostRun run = runHost({"render", "in.wav", "out.wav"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat replaced {};
    ASSERT_EQ(stat((folder / "out.wav").c_str(), &replaced), 0);
    // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
    EXPECT_EQ(replaced.st_mode & 07777, 0640u);
    // The frame count proves the file was really replaced; an untouched old file would keep its
    // permissions too.
    EXPECT_EQ(readAudio(folder / "out.wav").frames(), 2000);
}

TEST(OutputFile, ASymbolicLinkIsWrittenThroughAndStays) {
    ScratchFolder folder;
    writeAudio(folder / "in.wav", testSignal(2, 44100, 2000));
    std::filesystem::create_directory(folder / "takes");
    writeText(folder / "takes" / "final.wav", "the previous take");
    // A relative target is resolved from the folder holding the link, so this points into takes/
    // wherever the scratch folder lies.
    std::filesystem::create_symlink("takes/final.wav", folder / "out.wav");

    const HostRun run = runHost({"render", "in.wav", "out.wav"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "out.wav"));
    EXPECT_EQ(readAudio(folder / "takes" / "final.wav").frames(), 2000);
    // The part file may have been made beside the link's target, so that folder must be clean as
    // well.
    EXPECT_EQ(ScratchFolder::entriesOf(folder / "takes"), std::set<std::string>{"final.wav"});
}

TEST(OutputFile, PartFilesOfKilledRunsAreRemovedAndThoseOfLiveOnesKept) {
    ScratchFolder folder;
    writeAudio(folder / "in.wav", testSignal(2, 44100, 2000));
    // Each of the other two names differs from this one in a single respect, a running process or
    // another machine, and only this one may be removed.
    const std::string stale = ".out.wav.part-" + machineName() + "-" + std::to_string(endedProcess()) + "-Ab12Cd";
    // The test process itself is the live owner, since it runs for as long as the host does.
    const std::string live = ".out.wav.part-" + machineName() + "-" + std::to_string(getpid()) + "-Ab12Cd";
    const std::string otherMachine = ".out.wav.part-elsewhere-" + std::to_string(endedProcess()) + "-Ab12Cd";
    for (const auto& name : {stale, live, otherMachine}) writeText(folder / name, "half a file");

    const HostRun run = runHost({"render", "in.wav", "out.wav"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ScratchFolder::entriesOf(folder.path()),
              (std::set<std::string>{"in.wav", "out.wav", live, otherMachine}));
}

TEST(OutputFile, AHeaderlessFileSaysWhatItHolds) {
    ScratchFolder folder;
    writeAudio(folder / "in.wav", testSignal(1, 48000, 2000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const HostRun run = runHost({"render", "in.wav", "out.raw"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "note: 'out.raw' has no header; it holds Signed 16 bit PCM, little-endian, 1 channel, 48000 Hz\n");
    // 2000 frames of one channel at 2 bytes each make 4000 bytes; any header would make the file
    // larger.
    EXPECT_EQ(std::filesystem::file_size(folder / "out.raw"), 2000u * 2);
}

class Interrupted : public ::testing::TestWithParam<int> {};

TEST_P(Interrupted, RenderLeavesNoPartFileAndEndsByTheSignal) {
    const int signal = GetParam();
    ScratchFolder folder;
    writeAudio(folder / "in.wav", testSignal(2, 44100, 2000));
    // The fixture hangs in its first block of 7 frames, so the render waits for the signal.
    const RunningHost host = startHost({"render", "in.wav", "out.wav", "-b", "7", "--plugin", fixturePath("hangs")},
                                       folder.path(), withEnvironment(kNamedPartFiles));
    const auto deadline = std::chrono::steady_clock::now() + kPartFileWait;
    while (!hasPartFile(folder.path()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPollInterval);
    }
    // A signal sent before the part file exists would let the test pass without any cleanup having
    // been needed.
    ASSERT_TRUE(hasPartFile(folder.path())) << "the render never started writing";
    kill(host.pid, signal);
    const HostRun run = finishHost(host);

    // The shell's convention for an end by signal: 130 for SIGINT (2), 143 for SIGTERM (15), 129
    // for SIGHUP (1).
    EXPECT_EQ(run.exitCode, 128 + signal) << run.err;
    EXPECT_EQ(ScratchFolder::entriesOf(folder.path()), std::set<std::string>{"in.wav"});
}

// sigabbrev_np gives "INT", "TERM" and "HUP", which are valid as test name endings.
INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

TEST(OutputFile, PluginCrashLeavesNoNamedPartFile) {
    ScratchFolder folder;
    writeAudio(folder / "in.wav", testSignal(2, 44100, 2000));
    const HostRun run = runHost({"render", "in.wav", "out.wav", "--plugin", fixturePath("crashes_in_process")},
                                folder.path(), withEnvironment(kNamedPartFiles));
    // The crash has to come back as an ordinary failure, not as 128 plus a signal number.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(ScratchFolder::entriesOf(folder.path()), std::set<std::string>{"in.wav"});
}

/// A small tmpfs mounted for one test, where the machine lets us mount one.
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& where, const char* size) : where_(where) {
        std::filesystem::create_directories(where_);
        const std::string options = std::string("size=") + size;
        mounted_ = mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        // errno is turned into text at once, before a later call can overwrite it.
        if (!mounted_) reason_ = std::strerror(errno);
    }
    ~SmallDisk() {
        // Unmounts only what the constructor mounted; after a failed mount there is nothing to
        // undo.
        if (mounted_) umount(where_.c_str());
    }
    // A copy would unmount the same folder a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }

private:
    std::filesystem::path where_;
    bool mounted_ = false;
    std::string reason_;
};

class FullDisk : public ::testing::TestWithParam<const char*> {};

TEST_P(FullDisk, FailsSayingSoAndKeepsTheOldFile) {
    const std::string output = std::string("disk/") + GetParam();
    ScratchFolder folder;
    writeAudio(folder / "in.wav", testSignal(2, 44100, 4 * 44100));
    // Declared after the folder, so it is destroyed first and the disk is unmounted before the
    // folder goes. Four seconds of audio exceed 16384 bytes even at 64 kbit/s, which takes 32000.
    const SmallDisk disk(folder / "disk", "16k");
    if (!disk.mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.reason() << "); the file-size limit cases of "
                     << "BadInputTest stand in for a full disk";
    }
    // Written only once the disk is mounted, because a mount hides whatever the folder held
    // before.
    writeText(folder / output, "the previous take");

    const HostRun run = runHost({"render", "in.wav", output}, folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("'" + output + "' failed: No space left on device"), std::string::npos) << run.err;
    // Comparing inside EXPECT_TRUE keeps a failure from printing the file's bytes.
    EXPECT_TRUE(contentsOf(folder / output) == "the previous take") << "the old file was replaced";
    EXPECT_EQ(ScratchFolder::entriesOf(folder / "disk"), std::set<std::string>{GetParam()});
}

INSTANTIATE_TEST_SUITE_P(Formats, FullDisk, ::testing::Values("out.wav", "out.flac", "out.mp3", "out.ogg", "out.aiff"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Drops the dot, which a test name may not contain: "out.flac" gives
                             // "flac".
                             return std::filesystem::path(info.param).extension().string().substr(1);
                         });

}  // namespace
