/*
 * Loads an LV2 plug-in and prints it as three tables: its identity, its ports and its presets.
 * runLv2Info resolves the name, opens the plug-in and insists on the LV2 type, then hands it to
 * printLv2Info. Printing is not passive, since the latency row activates the plug-in and processes
 * a block. The steps announced on the way let a caller tell which stage was under way if the
 * plug-in fails.
 */
#include "host/commands/lv2_info.h"

#include <lilv/lilv.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/common/text_table.h"
#include "host/formats/lv2/lv2_world.h"
#include "host/formats/open_plugin.h"
#include "host/formats/plugin_limits.h"
#include "host/formats/plugin_load_error.h"

namespace {

const char* kindText(Lv2PortKind kind) {
    switch (kind) {
        case Lv2PortKind::AudioInput: return "audio in";
        case Lv2PortKind::AudioOutput: return "audio out";
        case Lv2PortKind::ControlInput: return "control in";
        case Lv2PortKind::ControlOutput: return "control out";
        case Lv2PortKind::EventInput: return "events in";
        case Lv2PortKind::EventOutput: return "events out";
        case Lv2PortKind::CvInput: return "CV in";
        case Lv2PortKind::CvOutput: return "CV out";
        case Lv2PortKind::Unknown: return "other (unconnected)";
    }
    // Reached when the value matches none of the cases; the kind cell is then left blank.
    return "";
}

std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

bool isControl(Lv2PortKind kind) { return kind == Lv2PortKind::ControlInput || kind == Lv2PortKind::ControlOutput; }

// Joins value and label pairs in their stored order: the points 0 Off and 1 On become 0 "Off", 1
// "On". A control without scale points gives an empty cell.
std::string scalePointsText(const ParameterInfo& control) {
    std::string text;
    for (const ScalePoint& point : control.scalePoints) {
        text += (text.empty() ? "" : ", ") + number(point.value) + " \"" + point.label + "\"";
    }
    return text;
}

// lilv_file_uri_parse allocates the path it returns, so the text is copied into a string before
// lilv_free releases it. A null result becomes an empty folder, because a std::string must not be
// built from null.
std::string bundleFolder(const LilvPlugin* plugin) {
    char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin)), nullptr);
    std::string folder = path != nullptr ? path : "";
    lilv_free(path);
    return folder;
}

/// The delay once audio runs: plug-ins write their latency port in `run`.
std::string latencyText(Lv2Plugin& plugin) {
    if (!plugin.hasLatencyPort()) {
        return "none reported (no latency port)";
    }
    const int frames = plugin.maxBlockFrames();
    const auto inputs = static_cast<size_t>(plugin.description().audioInputs);
    const auto outputs = static_cast<size_t>(plugin.description().audioOutputs);
    // One buffer per channel, inputs first: with two inputs and two outputs, buffers 0 and 1 are
    // read and 2 and 3 are written. Inputs and outputs never share memory, so a plug-in that
    // cannot work in place is measured correctly too.
    std::vector<std::vector<float>> silence(inputs + outputs, std::vector<float>(static_cast<size_t>(frames), 0.0f));
    std::vector<const float*> in;
    std::vector<float*> out;
    for (size_t i = 0; i < inputs; ++i) in.push_back(silence[i].data());
    for (size_t i = 0; i < outputs; ++i) out.push_back(silence[inputs + i].data());
    // The order matters: process needs an activated plug-in, and the latency is read after the
    // block because the port has no meaningful value before it.
    plugin.activate();
    plugin.process(in.data(), out.data(), frames);
    const int latency = plugin.latency();
    // A non-empty fault means the stated delay cannot be used; its reason is then shown instead of
    // a frame count.
    const std::string fault = delayFault(plugin.statedLatency(), plugin.sampleRate());
    plugin.deactivate();
    const std::string when =
        "(latency port, after one block at " + number(static_cast<float>(plugin.sampleRate())) + " Hz)";
    if (!fault.empty()) {
        return "unusable " + when + ": " + fault;
    }
    return std::to_string(latency) + " frames " + when;
}

}  // namespace

void printLv2Info(Lv2Plugin& plugin, std::ostream& out) {
    const PluginDescription description = plugin.description();
    const LilvPlugin* lilv = plugin.lilvPlugin();

    // The whole identity table is built before it is printed, so a plug-in that fails during the
    // latency run leaves no half-written table.
    TextTable identity({{"Plug-in"}, {description.location}});
    identity.addRow({"Format", "LV2"});
    identity.addRow({"Name", description.name});
    identity.addRow({"Author", description.author});
    identity.addRow({"Class", description.kind});
    identity.addRow({"Bundle", bundleFolder(lilv)});
    identity.addRow({"Audio inputs", std::to_string(description.audioInputs)});
    identity.addRow({"Audio outputs", std::to_string(description.audioOutputs)});
    identity.addRow({"In place", plugin.worksInPlace() ? "yes" : "no (lv2:inPlaceBroken)"});
    identity.addRow({"Latency", latencyText(plugin)});
    identity.print(out);

    out << "\nPorts (" << plugin.ports().size() << ")\n";
    TextTable ports({{"#", TextTable::Align::Right}, {"Symbol"}, {"Name"}, {"Kind"}, {"Minimum", TextTable::Align::Right},
                     {"Maximum", TextTable::Align::Right}, {"Default", TextTable::Align::Right}, {"Unit"},
                     {"Scale points"}});
    for (const Lv2PortInfo& port : plugin.ports()) {
        const ParameterInfo& control = port.control;
        // Audio, event and CV ports get blank range cells instead of misleading zeros. Control
        // outputs show a range but no default, as the host does not set them.
        const bool hasRange = isControl(port.kind);
        ports.addRow({std::to_string(port.index), control.symbol, control.name,
                      std::string(kindText(port.kind)) + (port.optional ? " (optional)" : ""),
                      hasRange ? number(control.minimum) : "", hasRange ? number(control.maximum) : "",
                      port.kind == Lv2PortKind::ControlInput ? number(control.defaultValue) : "", control.unit,
                      scalePointsText(control)});
    }
    ports.print(out);

    out << "\nPresets (" << plugin.presets().size() << ")\n";
    TextTable presets({{"#", TextTable::Align::Right}, {"Label"}, {"URI"}});
    // Counts from 0, the same numbering chooseProgram accepts as an index.
    for (size_t index = 0; index < plugin.presets().size(); ++index) {
        presets.addRow({std::to_string(index), plugin.presets()[index].label, plugin.presets()[index].uri});
    }
    presets.print(out);
}

void runLv2Info(const std::string& named, std::ostream& out, const StepCallback& step) {
    const std::string chosen = chosenPlugin(named, PluginFormat::Lv2);
    step("loading");
    std::unique_ptr<Plugin> plugin = openPlugin(chosen);
    // openPlugin returns the common Plugin type, so the cast decides whether this really is an LV2
    // plug-in; null means another format was named.
    auto* lv2 = dynamic_cast<Lv2Plugin*>(plugin.get());
    if (lv2 == nullptr) {
        throw PluginLoadError("'" + chosen + "' is a VST 2.4 plug-in, not an LV2 bundle or URI (--format lv2)");
    }
    step("describing itself");
    printLv2Info(*lv2, out);
    // Announced before returning because the unique_ptr destroys the plug-in on the way out, and a
    // crash there should be reported as happening while closing.
    step("closing");
}
