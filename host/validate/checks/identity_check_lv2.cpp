// Identity of an LV2 plug-in: what its description says, checked the way hosts
// rely on it. Sessions store port symbols, so each must be a unique C identifier;
// hosts draw controls from ranges, defaults and scale points; the features it
// needs must be ones hosts give; and its extensions must be there when asked for.
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "host/formats/lv2/lv2_instance.h"
#include "host/formats/lv2/lv2_world.h"
#include "host/validate/checks/checks_lv2.h"
#include "host/validate/report/report_text.h"

namespace {

// Accepts letters, digits and underscores, with no digit first: "gain_1" passes, "1gain" and
// "out-l" do not. The empty test comes first, so symbol[0] is a real character. The casts matter
// because the character tests are undefined for negative values, which bytes above 127 can be.
bool isIdentifier(const std::string& symbol) {
    if (symbol.empty() || std::isdigit(static_cast<unsigned char>(symbol[0]))) return false;
    for (char c : symbol) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

std::string portLabel(const Lv2PortInfo& port) { return "port " + std::to_string(port.index) + " " + port.control.symbol; }

// Judges one control input from its bounds inwards. Missing or reversed bounds end the check at
// once, because neither the default nor the scale points can be measured against them.
void checkControlRange(Findings& findings, const Lv2PortInfo& port, float minimum, float maximum, float defaultValue) {
    const std::string label = portLabel(port);
    // lilv gives NaN for a value the description leaves out. Comparisons with NaN are false, so
    // without this test a missing bound would pass all those below.
    if (std::isnan(minimum) || std::isnan(maximum)) {
        findings.warn(label + " has no lv2:minimum or lv2:maximum; hosts cannot draw its control");
        return;
    }
    // Equal bounds pass: a range of 1 to 1 is narrow but not reversed.
    if (minimum > maximum) {
        findings.fail(label + " has lv2:minimum " + shortNumber(minimum) + " above lv2:maximum " +
                      shortNumber(maximum));
        return;
    }
    // A missing default is only noted, and the scale points are still checked. A default on either
    // bound counts as inside.
    if (std::isnan(defaultValue)) {
        findings.note(label + " has no lv2:default");
    } else if (defaultValue < minimum || defaultValue > maximum) {
        findings.warn(label + " has its default " + shortNumber(defaultValue) + " outside " + shortNumber(minimum) +
                      " to " + shortNumber(maximum));
    }
    for (const ScalePoint& point : port.control.scalePoints) {
        if (point.value < minimum || point.value > maximum) {
            findings.warn(label + " has the scale point " + quotedText(point.label) + " = " + shortNumber(point.value) +
                          " outside its range");
            // One finding per port is enough: with a range of 0 to 3 and points 0, 4 and 5 in that
            // order, only 4 is reported.
            break;
        }
    }
    if (port.control.enumeration && port.control.scalePoints.empty()) {
        findings.warn(label + " is an lv2:enumeration without scale points");
    }
}

// Combines two views of the ports: the list, which holds symbols, names and kinds, and lilv's
// range arrays, which are looked up by port index. Each index in the list must therefore be below
// the port count.
std::string checkPorts(Findings& findings, const LilvPlugin* plugin, const Lv2PortList& list) {
    const uint32_t count = lilv_plugin_get_num_ports(plugin);
    std::vector<float> minimums(count), maximums(count), defaults(count);
    // lilv writes one float per port into each array and is not told their size, so all three must
    // already hold `count` elements.
    lilv_plugin_get_port_ranges_float(plugin, minimums.data(), maximums.data(), defaults.data());
    std::set<std::string> symbols;
    int controls = 0;
    int audioOutputs = 0;
    for (const Lv2PortInfo& port : list.ports) {
        const std::string& symbol = port.control.symbol;
        // Only valid symbols enter the set. Two ports that share a bad symbol are each reported as
        // invalid, not as duplicates, and three ports called "in" give two duplicate failures.
        if (!isIdentifier(symbol)) {
            findings.fail("port " + std::to_string(port.index) + " has the symbol " + quotedText(symbol) +
                          ", not a C identifier");
        } else if (!symbols.insert(symbol).second) {
            findings.fail("two ports have the symbol " + quotedText(symbol) + "; sessions store values by symbol");
        }
        if (port.control.name.empty()) findings.warn(portLabel(port) + " has no lv2:name");
        if (port.kind == Lv2PortKind::AudioOutput) ++audioOutputs;
        if (port.kind == Lv2PortKind::ControlInput) {
            ++controls;
            // lv2:sampleRate ranges are fractions of the rate; hosts scale them, and so
            // is the range judged here, at the rate the checks run at.
            const float scale = port.rangeInRates ? kReferenceRate : 1.0f;
            checkControlRange(findings, port, minimums[port.index] * scale, maximums[port.index] * scale,
                              defaults[port.index]);
        }
    }
    if (audioOutputs == 0) findings.warn("the plug-in has no audio outputs");
    return counted(static_cast<long>(list.ports.size()), "port") + " (" + counted(controls, "control input") +
           ") with unique symbols and sound ranges";
}

// Notes what the plug-in requires, then looks at two features that tell hosts how they may run it.
// lilv_plugin_has_feature counts optional features as well as required ones, so a claim made
// either way is found.
std::string checkFeatures(Findings& findings, const LilvPlugin* plugin) {
    Lv2World& world = Lv2World::get();
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    std::string needs;
    LILV_FOREACH (nodes, i, required) {
        needs += std::string(needs.empty() ? "" : ", ") + lilv_node_as_uri(lilv_nodes_get(required, i));
    }
    // The collection belongs to the caller. The URIs were copied into `needs`, so it can be freed
    // before they are reported.
    lilv_nodes_free(required);
    findings.note("requires: " + (needs.empty() ? std::string("nothing") : needs));
    // Those this host cannot give stop the plug-in from loading at all, before any check.
    if (!lilv_plugin_has_feature(plugin, world.uri(LV2_CORE__hardRTCapable))) {
        findings.warn("does not claim lv2:hardRTCapable; hosts may keep it off their real-time thread");
    }
    if (lilv_plugin_has_feature(plugin, world.uri(LV2_CORE__inPlaceBroken))) {
        findings.note("declares lv2:inPlaceBroken: hosts must give it separate buffers");
    }
    return needs.empty() ? "no required features" : "required features given";
}

// Compares what the description declares with what a live instance returns. Only declared
// extensions are asked for, so one that is answered but not declared goes unnoticed here.
std::string checkExtensions(Findings& findings, const LilvPlugin* plugin, const CheckContext& context) {
    LilvNodes* declared = lilv_plugin_get_extension_data(plugin);
    context.step("making an instance to ask for its extensions");
    const auto instance = openLv2Instance(context);
    int count = 0;
    LILV_FOREACH (nodes, i, declared) {
        const char* uri = lilv_node_as_uri(lilv_nodes_get(declared, i));
        context.step(std::string("extension_data ") + uri);
        ++count;
        // A null answer is a warning and the loop goes on, so every declared extension is asked
        // for.
        if (instance->instance().extensionData(uri) == nullptr) {
            findings.warn(std::string("declares the extension ") + uri + " but extension_data gives nothing for it");
        }
    }
    // Freed only after the loop, since each `uri` points into these nodes.
    lilv_nodes_free(declared);
    return counted(count, "declared extension") + " answered";
}

}  // namespace

// Runs the LV2 identity checks in turn and joins what each returns into one summary. Reading the
// description comes first; checkExtensions, the part that makes an instance, comes last, so the
// findings from the description are in before it starts.
std::string lv2Identity(Findings& findings, const CheckContext& context) {
    const LilvPlugin* plugin = context.lv2;
    context.step("reading the description");
    // An incomplete description fails but does not stop the rest, so the findings below can show
    // what is missing.
    if (!lilv_plugin_verify(plugin)) {
        findings.fail("the description is incomplete: lilv finds no binary, name or ports it can use");
    }
    const std::string name = takeText(lilv_plugin_get_name(plugin));
    if (name.empty()) findings.fail("the plug-in has no doap:name, by which hosts list it");
    if (takeText(lilv_plugin_get_author_name(plugin)).empty()) findings.note("no author (doap:maintainer) named");
    // Each part is kept in a variable of its own to fix the order. Called inside the joined
    // expression, the three could run in another order and mix up their steps and findings.
    const std::string ports = checkPorts(findings, plugin, readLv2Ports(plugin));
    const std::string features = checkFeatures(findings, plugin);
    const std::string extensions = checkExtensions(findings, plugin, context);
    return "named " + quotedText(name) + "; " + ports + "; " + features + "; " + extensions;
}
