// An LV2 preset is applied as `--set` would apply its values, by `render` and by
// `validate` alike: a value outside its port's range clamped and said, a port the
// plug-in lacks named, and a preset whose file is gone refused with the file named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "audio_fixture.h"
#include "fixture_paths.h"
#include "host_runner.h"
#include "scratch_folder.h"

namespace {

// Must be the URI the copied bundle gives its plug-in, since the preset is tied to it through
// lv2:appliesTo.
constexpr const char* kUri = "urn:ombrelux:test:lv2-fixture:clean";

struct PresetCase {
    const char* name;
    /// The preset's port values in Turtle; none: its file is not written at all.
    const char* values;
    // True expects exit code 0, an output file from render and WARN from validate; false expects a
    // failing exit code, no output file and FAIL.
    bool renders;
    // Searched for as a substring, in render's error output and in validate's standard output.
    const char* message;
};

// Out-of-range values go to the nearer end of 0 to 1: 50 becomes 1 and -3 becomes 0. The last
// message stops at the opening quote because the path after it varies with the scratch folder.
const PresetCase kCases[] = {
    {"ValueAboveRange", "[ lv2:symbol \"gain\" ; pset:value 50.0 ]", true,
     "preset \"Odd\" sets gain to 50, outside its range 0 to 1; applied as 1"},
    {"ValueBelowRange", "[ lv2:symbol \"gain\" ; pset:value -3.0 ]", true,
     "preset \"Odd\" sets gain to -3, outside its range 0 to 1; applied as 0"},
    {"UnknownPort", "[ lv2:symbol \"gain\" ; pset:value 0.5 ] , [ lv2:symbol \"missing\" ; pset:value 1.0 ]", true,
     "preset \"Odd\" sets \"missing\", which is no control input of the plug-in; left out"},
    {"FileMissing", nullptr, false, "cannot be applied: its file '"},
};

void PrintTo(const PresetCase& c, std::ostream* os) { *os << c.name; }

class Lv2Presets : public ::testing::TestWithParam<PresetCase> {
protected:
    void SetUp() override {
        // Works on a copy, so the shared fixture stays unchanged. Without a recursive option, only
        // files directly in the folder are copied.
        std::filesystem::copy(fixturePath("lv2/clean"), bundle);
        // Appending keeps the plug-in's own entries. The added lines use the lv2, pset and rdfs
        // prefixes without declaring them, so the fixture's manifest must do so.
        std::ofstream(bundle / "manifest.ttl", std::ios::app)
            << "<" << kUri << "#odd> a pset:Preset ; lv2:appliesTo <" << kUri
            << "> ; rdfs:label \"Odd\" ; rdfs:seeAlso <odd.ttl> .\n";
        // With no values, the manifest still lists the preset and points to odd.ttl, so it can be
        // found but not loaded.
        if (GetParam().values != nullptr) {
            std::ofstream(bundle / "odd.ttl")
                << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                   "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                   "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                << "<" << kUri << "#odd> lv2:port " << GetParam().values << " .\n";
        }
        // Read by the render test alone.
        writeAudio(scratch / "in.wav", testSignal(2, 44100, 4410));
    }
    // Must stay declared before bundle, whose initializer uses it: members are initialized in
    // declaration order.
    ScratchFolder scratch;
    std::filesystem::path bundle = scratch / "presets.lv2";
};

TEST_P(Lv2Presets, RenderAppliesOrRefusesAndSaysWhy) {
    const HostRun run =
        runHost({"render", "in.wav", "out.wav", "--plugin", bundle.string(), "-p", "Odd"}, scratch.path());
    EXPECT_EQ(run.exitCode == 0, GetParam().renders) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    // A refused preset must not leave an output file behind.
    EXPECT_EQ(std::filesystem::exists(scratch / "out.wav"), GetParam().renders);
}

TEST_P(Lv2Presets, ValidateWarnsOrFailsTheProgramsCheck) {
    const HostRun run = runHost({"validate", bundle.string(), "-c", "programs"}, scratch.path());
    EXPECT_EQ(run.exitCode == 0, GetParam().renders) << run.out;
    EXPECT_NE(run.out.find(GetParam().renders ? "WARN" : "FAIL"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(GetParam().message), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, Lv2Presets, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
