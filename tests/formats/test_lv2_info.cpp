// `ombrelux info` on LV2 plug-ins, named by format, bundle folder or URI: our own
// build and a peer from Debian (skipped with a message when it is not installed).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/host_runner.h"
#include "tests/host/scratch_folder.h"

namespace {

constexpr const char* kPeerBundle = "/usr/lib/lv2/mda.lv2";
constexpr const char* kPeerUri = "http://drobilla.net/plugins/mda/Combo";
constexpr const char* kLatencyPeerBundle = "/usr/lib/lv2/dpl.lv2";

struct Lv2InfoCase {
    const char* what;
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string> shown;  // each found in what it prints (out, or err on failure)
    const char* needsBundle = nullptr;  // a peer's, skipped with a note when absent
};

const std::vector<std::string> kOurs = {
    "urn:quillvane:ombrelux", "Quillvane", "Distortion Plugin",
    // A port with its range, default, unit; the enumeration with its scale points.
    "gain", "100", "%", "3 \"Water\"",
    "Smoky Tube", "urn:quillvane:ombrelux:preset:smoky-tube", "32 frames"};

const Lv2InfoCase kCases[] = {
    {"our build by format", {"info", "--format", "lv2"}, 0, kOurs},
    {"our bundle folder", {"info", "--plugin", OMBRELUX_LV2_BUNDLE}, 0, kOurs},
    {"a peer by URI", {"info", "--plugin", kPeerUri}, 0, {"MDA Combo", "Simulator", "Large stack", "no latency port"},
     kPeerBundle},
    {"a peer's bundle of many", {"info", "--plugin", kPeerBundle}, 1, {"name one by its URI", kPeerUri}, kPeerBundle},
    // Its latency port carries the port property, not the designation.
    {"a peer with a latency port", {"info", "--plugin", "http://gareus.org/oss/lv2/dpl#stereo"}, 0,
     {"Digital Peak Limiter", "frames (latency port, after one block", "Signal Latency"}, kLatencyPeerBundle},
    {"an unknown URI", {"info", "--plugin", "urn:nobody:nothing"}, 1, {"no LV2 plug-in <urn:nobody:nothing>"}},
    {"a VST binary as LV2", {"info", "--format", "lv2", "--plugin", OMBRELUX_PLUGIN_PATH}, 1,
     {"is a VST 2.4 plug-in"}},
};

TEST(Lv2Info, ShowsWhatTheBundleDescribes) {
    for (const Lv2InfoCase& entry : kCases) {
        if (entry.needsBundle != nullptr && !std::filesystem::is_directory(entry.needsBundle)) {
            std::cout << "note: " << entry.needsBundle << " is absent (Debian's mda-lv2, x42-plugins); case '"
                      << entry.what << "' skipped\n";
            continue;
        }
        SCOPED_TRACE(entry.what);
        const HostRun run = runHost(entry.arguments, std::filesystem::temp_directory_path());
        EXPECT_EQ(run.exitCode, entry.exitCode) << run.err;
        const std::string& text = entry.exitCode == 0 ? run.out : run.err;
        for (const std::string& shown : entry.shown) {
            EXPECT_NE(text.find(shown), std::string::npos) << "missing " << shown << " in:\n" << text;
        }
    }
}

// A user who names a bundle folder means that build, also when a copy of the same
// plug-in is installed where hosts look.
TEST(Lv2Info, ANamedBundleWinsOverAnInstalledCopy) {
    ScratchFolder home;
    std::filesystem::create_directories(home / ".lv2");
    std::filesystem::copy(OMBRELUX_LV2_BUNDLE, home / ".lv2" / "Ombrelux.lv2", std::filesystem::copy_options::recursive);
    const HostRun run = runHost({"info", "--plugin", OMBRELUX_LV2_BUNDLE}, home.path(),
                                withEnvironment({"LV2_PATH=" + (home / ".lv2").string()}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string named = std::filesystem::path(OMBRELUX_LV2_BUNDLE).lexically_normal().string();
    EXPECT_NE(run.out.find("Bundle         " + named), std::string::npos) << run.out;
}

}  // namespace
