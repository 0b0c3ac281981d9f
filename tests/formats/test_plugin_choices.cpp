// Programs and parameters named as on the command line, through either format:
// the same words choose the same settings in our VST 2.4 and our LV2 build.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/commands/plugin_choices.h"
#include "host/formats/open_plugin.h"

namespace {

constexpr int kType = 0;
constexpr int kGain = 1;

struct ChoiceCase {
    const char* program;     // empty: none chosen
    const char* assignment;  // empty: none
    std::string typeShown;   // what Type displays afterwards, when no error is expected
    std::string error;       // a part of the message, when one is expected
};

const ChoiceCase kCases[] = {
    {"smoky tube", "", "Tube", ""},
    {"", "type=frizz", "Frizz", ""},
    {"Buggy One", "TYPE = Tube", "Tube", ""},
    {"", "Type=Shiny", "", "or one of: Standard, Tube, Frizz, Water"},
    {"", "Volume=1", "", "unknown parameter 'Volume'; the plug-in has: Type, Gain"},
    {"", "Gain", "", "is not of the form NAME=VALUE"},
    {"", "Gain=-1", "", "is outside its range 0 to"},
    {"", "Gain=nan", "", "nan for Gain"},
    {"99", "", "", "unknown program '99'; choose an index or a name: 0 \""},
    {"Quiet Night", "", "", "unknown program 'Quiet Night'"},
};

class PluginChoices : public ::testing::TestWithParam<const char*> {};

TEST_P(PluginChoices, TheSameWordsChooseTheSameSettings) {
    for (const ChoiceCase& entry : kCases) {
        SCOPED_TRACE(std::string(entry.program) + " / " + entry.assignment);
        const std::unique_ptr<Plugin> plugin = openPlugin(GetParam());
        try {
            if (*entry.program != '\0') chooseProgram(*plugin, entry.program);
            if (*entry.assignment != '\0') chooseParameter(*plugin, entry.assignment);
            EXPECT_TRUE(entry.error.empty()) << "no error, expected: " << entry.error;
            EXPECT_EQ(plugin->parameterDisplay(kType), entry.typeShown);
        } catch (const std::runtime_error& error) {
            EXPECT_FALSE(entry.error.empty()) << error.what();
            EXPECT_NE(std::string(error.what()).find(entry.error), std::string::npos) << error.what();
        }
    }
}

TEST_P(PluginChoices, ANumberIsTheParametersOwnValue) {
    const std::unique_ptr<Plugin> plugin = openPlugin(GetParam());
    const ParameterInfo gain = plugin->parameterInfo(kGain);
    chooseParameter(*plugin, "Gain=" + std::to_string(gain.maximum));
    EXPECT_EQ(plugin->parameter(kGain), gain.maximum);
}

INSTANTIATE_TEST_SUITE_P(Formats, PluginChoices, ::testing::Values(OMBRELUX_PLUGIN_PATH, OMBRELUX_LV2_BUNDLE),
                         [](const auto& info) { return info.index == 0 ? std::string("Vst2") : "Lv2"; });

}  // namespace
