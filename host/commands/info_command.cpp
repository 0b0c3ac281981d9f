/*
 * Prints a report on one plug-in, either LV2 or VST2. runInfo picks the format and hands
 * runPluginIsolated a callback that builds the whole report as a string; only the returned string
 * goes to the caller's stream. For VST2 the report is made in one pass: identity, then parameters,
 * then programs, with each stage announced through `step` before it begins.
 */
#include "host/commands/info_command.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/commands/isolated_plugin_run.h"
#include "host/commands/lv2_info.h"
#include "host/commands/render_command.h"
#include "host/common/quoted.h"
#include "host/common/text_table.h"
#include "host/formats/open_plugin.h"
#include "host/formats/vst2/vst2_plugin.h"

namespace {

// The order here is the order in which the names appear in the report.
constexpr std::pair<VstInt32, const char*> kFlagNames[] = {
    {effFlagsHasEditor, "editor"},
    {effFlagsCanReplacing, "replacing"},
    {effFlagsProgramChunks, "program chunks"},
    {effFlagsIsSynth, "synth"},
    {effFlagsNoSoundInStop, "no sound in stop"},
    {effFlagsCanDoubleReplacing, "double replacing"},
};

std::string hexWord(VstInt32 value) {
    char text[16];
    // Made unsigned so that a negative value prints as its bit pattern: -1 gives 0xffffffff.
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
    return text;
}

/// The ID's four bytes from the most significant down, as hosts show it.
std::string fourCharacters(VstInt32 value) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // 0x41424344 comes out as "ABCD". The bytes can be anything a plug-in chose to put there,
        // so the result goes through printable() before it is shown.
        text += static_cast<char>((static_cast<uint32_t>(value) >> shift) & 0xffu);
    }
    return printable(text);
}

std::string categoryText(VstInt32 category) {
    const char* name = vstCategoryName(category);
    // The number is shown even when there is no name for it, so an unknown category can still be
    // looked up.
    return std::to_string(category) + " (" + (name != nullptr ? name : "not a known category") + ")";
}

std::string flagsText(VstInt32 flags) {
    std::string names;
    for (const auto& [flag, name] : kFlagNames) {
        if ((flags & flag) != 0) {
            names += (names.empty() ? "" : ", ") + std::string(name);
        }
    }
    // Bits without a name in the table show up only in the hex word, and a word with no named bits
    // gets no brackets at all.
    return hexWord(flags) + (names.empty() ? "" : " (" + names + ")");
}

std::string valueText(float value) {
    char text[32];
    // Very large values need more than the buffer holds; snprintf then cuts the text to 31
    // characters.
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(value));
    return text;
}

/// The whole report, asked of the plug-in in the child process.
std::string describePlugin(const std::filesystem::path& plugin, const StepCallback& step) {
    std::ostringstream out;
    step("loading");
    const Vst2Plugin loaded(plugin);  // refuses absurd counts
    const Vst2Instance& instance = loaded.instance();
    step("describing itself");
    const Vst2Identity id = instance.identity();

    // The path is the heading of the second column, so it stands above the values.
    TextTable identity({{"Plug-in"}, {instance.path().string()}});
    identity.addRow({"Name", id.effectName});
    identity.addRow({"Vendor", id.vendor});
    identity.addRow({"Product", id.product});
    identity.addRow({"Version", std::to_string(id.vendorVersion) + " (vendor), " + std::to_string(id.version) +
                                    " (effect record)"});
    identity.addRow({"VST version", std::to_string(id.vstVersion)});
    identity.addRow({"Unique ID", hexWord(id.uniqueId) + " '" + fourCharacters(id.uniqueId) + "'"});
    identity.addRow({"Category", categoryText(id.category)});
    identity.addRow({"Inputs", std::to_string(id.numInputs)});
    identity.addRow({"Outputs", std::to_string(id.numOutputs)});
    identity.addRow({"Initial delay", std::to_string(id.initialDelay) + " frames"});
    identity.addRow({"Flags", flagsText(id.flags)});
    identity.print(out);

    out << "\nParameters (" << id.numParams << ")\n";
    TextTable parameters({{"#", TextTable::Align::Right}, {"Name"}, {"Label"}, {"Value", TextTable::Align::Right},
                          {"Display"}});
    for (VstInt32 index = 0; index < id.numParams; ++index) {
        parameters.addRow({std::to_string(index), instance.parameterName(index), instance.parameterLabel(index),
                           valueText(instance.parameter(index)), instance.parameterDisplay(index)});
        // Comes after the row's four questions to the plug-in (name, label, value and display),
        // once for each parameter.
        callReturned();
    }
    parameters.print(out);

    out << "\nPrograms (" << id.numPrograms << ")\n";
    TextTable programs({{"#", TextTable::Align::Right}, {"Name"}});
    for (VstInt32 index = 0; index < id.numPrograms; ++index) {
        programs.addRow({std::to_string(index), instance.programName(index)});
        callReturned();
    }
    programs.print(out);
    // Announced before the return because `loaded` is destroyed on the way out, after the report
    // has been copied into the result.
    step("closing");
    return out.str();
}

}  // namespace

void runInfo(const std::filesystem::path& plugin, std::ostream& out, bool lv2,
             std::chrono::milliseconds callTimeLimit) {
    // An empty name without the LV2 flag is not examined here; it goes on to chosenPlugin below.
    if (lv2 || (!plugin.empty() && formatOfName(plugin.string()) == PluginFormat::Lv2)) {
        const std::string named = plugin.string();
        // The callback holds `named` by reference, which works because the string outlives this
        // call.
        out << runPluginIsolated(pluginNameForMessages(named, PluginFormat::Lv2),
                                 [&named](const StepCallback& step) {
                                     std::ostringstream text;
                                     runLv2Info(named, text, step);
                                     return text.str();
                                 },
                                 callTimeLimit);
        return;
    }
    const std::filesystem::path path = chosenPlugin(plugin.string());
    out << runPluginIsolated(
        quoted(path), [&path](const StepCallback& step) { return describePlugin(path, step); }, callTimeLimit);
}
