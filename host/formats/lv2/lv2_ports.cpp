/*
 * Turns a plug-in's port descriptions, as lilv holds them, into plain records. readLv2Ports first
 * makes sure that lilv read as many ports as are described, then classifies each one and fills in
 * its range, unit and scale points, throwing on the first it cannot place. Ranges are kept as
 * declared; controlAtRate scales them once a sample rate is known. lv2LatencyFrames turns the
 * value of a latency port into a frame count.
 */
#include "host/formats/lv2/lv2_ports.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/units/units.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "host/formats/lv2/lilv_messages.h"
#include "host/formats/lv2/lv2_world.h"
#include "host/formats/plugin_load_error.h"

namespace {

/// The unit's own symbol ("dB", "Hz") where its description gives one, else the
/// last part of its URI.
std::string unitSymbol(Lv2World& world, const LilvNode* unit) {
    if (unit == nullptr) {
        return "";
    }
    if (LilvNode* symbol = lilv_world_get(world.world(), unit, world.uri(LV2_UNITS__symbol), nullptr)) {
        return takeText(symbol);
    }
    if (!lilv_node_is_uri(unit)) {
        return "";
    }
    const std::string uri = lilv_node_as_uri(unit);
    // A URI ending in "units#db" gives "db"; one with neither separator is returned whole.
    const size_t cut = uri.find_last_of("#/");
    return cut == std::string::npos ? uri : uri.substr(cut + 1);
}

/// How many lv2:port entries the plug-in's description holds, read from the model
/// rather than from lilv's port list, which lilv drops whole when one port is bad.
uint32_t describedPortCount(Lv2World& world, const LilvPlugin* plugin) {
    LilvNodes* ports =
        lilv_world_find_nodes(world.world(), lilv_plugin_get_uri(plugin), world.uri(LV2_CORE__port), nullptr);
    const uint32_t count = ports != nullptr ? lilv_nodes_size(ports) : 0;
    lilv_nodes_free(ports);
    return count;
}

}  // namespace

Lv2PortList readLv2Ports(const LilvPlugin* plugin) {
    Lv2World& world = Lv2World::get();
    const std::string uri = lilv_node_as_uri(lilv_plugin_get_uri(plugin));
    uint32_t count = 0;
    {
        // The first call reads the ports; what is wrong with them is said below.
        const LilvMessagesHeld quiet;
        count = lilv_plugin_get_num_ports(plugin);
    }
    // Asked after lilv has read the ports, so that the description is loaded.
    const uint32_t described = describedPortCount(world, plugin);
    // With five ports described and one bad, lilv reports 0, and 0 < 5 throws here; a plug-in that
    // describes no ports passes and gets an empty list.
    if (count < described) {
        throw PluginLoadError("LV2 plug-in <" + uri + "> has ports that cannot be read: its description names " +
                              std::to_string(described) + ", of which " + std::to_string(count) +
                              " could be read (one port whose symbol or index is not valid makes them all unreadable)");
    }
    // lilv fills all three arrays in one call, an entry per port, with NaN where the description
    // gives no number.
    std::vector<float> minimums(count), maximums(count), defaults(count);
    lilv_plugin_get_port_ranges_float(plugin, minimums.data(), maximums.data(), defaults.data());
    // Plug-ins mark their latency output either way: the designation, or the older
    // port property that many still use alone (x42's limiter, for one); lilv knows both.
    const LilvPort* latency = lilv_plugin_has_latency(plugin)
                                  ? lilv_plugin_get_port_by_index(plugin, lilv_plugin_get_latency_port_index(plugin))
                                  : nullptr;
    Lv2PortList list;
    for (uint32_t index = 0; index < count; ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        const LilvNode* symbol = port != nullptr ? lilv_port_get_symbol(plugin, port) : nullptr;
        // Every index below count must yield a port, so that ports[i].index == i in the result;
        // Lv2PortBuffers sizes its tables by the number of ports and relies on this.
        if (symbol == nullptr) {
            throw PluginLoadError("LV2 plug-in <" + uri + "> has a port lilv could not read: port " +
                                  std::to_string(index) + " has no lv2:symbol, or no lv2:index of " +
                                  std::to_string(index) + " is described");
        }
        Lv2PortInfo info;
        info.index = index;
        info.control.symbol = lilv_node_as_string(symbol);
        info.control.name = takeText(lilv_port_get_name(plugin, port));
        info.optional = lilv_port_has_property(plugin, port, world.uri(LV2_CORE__connectionOptional));
        const bool input = lilv_port_is_a(plugin, port, world.uri(LV2_CORE__InputPort));
        const bool output = lilv_port_is_a(plugin, port, world.uri(LV2_CORE__OutputPort));
        // The first matching class wins. A port that is not an input is put down as an output for
        // now; the check after this chain rejects one that is neither. One declared as both counts
        // as an input.
        if (lilv_port_is_a(plugin, port, world.uri(LV2_CORE__AudioPort))) {
            info.kind = input ? Lv2PortKind::AudioInput : Lv2PortKind::AudioOutput;
        } else if (lilv_port_is_a(plugin, port, world.uri(LV2_CORE__ControlPort))) {
            info.kind = input ? Lv2PortKind::ControlInput : Lv2PortKind::ControlOutput;
        } else if (lilv_port_is_a(plugin, port, world.uri(LV2_ATOM__AtomPort))) {
            info.kind = input ? Lv2PortKind::EventInput : Lv2PortKind::EventOutput;
        } else if (lilv_port_is_a(plugin, port, world.uri(LV2_CORE__CVPort))) {
            info.kind = input ? Lv2PortKind::CvInput : Lv2PortKind::CvOutput;
        } else if (info.optional) {
            // Still added to the list, to keep positions equal to indexes, but with only its
            // symbol and name filled in: its direction is not checked and its range is not taken
            // over.
            info.kind = Lv2PortKind::Unknown;
            list.ports.push_back(info);
            continue;
        } else {
            throw PluginLoadError("LV2 plug-in <" + uri + "> has a port of a kind this host does not know: " +
                                  info.control.symbol);
        }
        if (!input && !output) {
            throw PluginLoadError("LV2 plug-in <" + uri + "> has a port that is neither input nor output: " +
                                  info.control.symbol);
        }

        ParameterInfo& control = info.control;
        // Only a range with both ends stated counts as declared. With a maximum of 10 alone, the
        // control gets 0 to 10 with default 0, yet rangeDeclared stays false and controlAtRate
        // will not scale it.
        control.rangeDeclared = !std::isnan(minimums[index]) && !std::isnan(maximums[index]);
        control.minimum = std::isnan(minimums[index]) ? 0.0f : minimums[index];
        control.maximum = std::isnan(maximums[index]) ? 1.0f : maximums[index];
        control.defaultValue = std::isnan(defaults[index]) ? control.minimum : defaults[index];
        info.rangeInRates = lilv_port_has_property(plugin, port, world.uri(LV2_CORE__sampleRate));
        control.integer = lilv_port_has_property(plugin, port, world.uri(LV2_CORE__integer));
        control.enumeration = lilv_port_has_property(plugin, port, world.uri(LV2_CORE__enumeration));
        LilvNodes* units = lilv_port_get_value(plugin, port, world.uri(LV2_UNITS__unit));
        control.unit = units != nullptr ? unitSymbol(world, lilv_nodes_get_first(units)) : "";
        lilv_nodes_free(units);
        if (LilvScalePoints* points = lilv_port_get_scale_points(plugin, port)) {
            LILV_FOREACH (scale_points, i, points) {
                const LilvScalePoint* point = lilv_scale_points_get(points, i);
                control.scalePoints.push_back(
                    {lilv_node_as_string(lilv_scale_point_get_label(point)),
                     lilv_node_as_float(lilv_scale_point_get_value(point))});
            }
            lilv_scale_points_free(points);
            // Sorted by value, whatever order the points arrive in; points with equal values may
            // end up either way round.
            std::sort(control.scalePoints.begin(), control.scalePoints.end(),
                      [](const ScalePoint& a, const ScalePoint& b) { return a.value < b.value; });
        }
        // Compared by address, as lilv hands out the same object for a port each time. A latency
        // mark on anything but an output control leaves latencyPort at -1.
        if (info.kind == Lv2PortKind::ControlOutput && port == latency) {
            list.latencyPort = static_cast<int>(index);
        }
        if (info.kind == Lv2PortKind::EventInput && list.midiInput < 0 &&
            lilv_port_supports_event(plugin, port, world.uri(LV2_MIDI__MidiEvent))) {
            list.midiInput = static_cast<int>(index);
        }
        list.ports.push_back(info);
    }
    return list;
}

ParameterInfo controlAtRate(const Lv2PortInfo& port, double sampleRate) {
    ParameterInfo control = port.control;
    // At 48000 Hz a declared 0 to 0.5 becomes 0 to 24000. Without the rangeDeclared test, the
    // maximum of 1 filled in for a missing one would turn into 48000. The default is left alone,
    // being in hertz already.
    if (port.rangeInRates && control.rangeDeclared) {
        control.minimum = static_cast<float>(control.minimum * sampleRate);
        control.maximum = static_cast<float>(control.maximum * sampleRate);
    }
    return control;
}

int lv2LatencyFrames(float portValue) {
    // The limit of 2.0e9 lies below INT32_MAX (2147483647), so the rounded value fits an int. What
    // fails splits on its sign: 3.0e9 and infinity give INT32_MAX, while NaN, which is not greater
    // than zero either, joins the negatives at 0.
    if (!std::isfinite(portValue) || portValue < 0.0f || portValue > 2.0e9f) {
        return portValue > 0.0f ? INT32_MAX : 0;
    }
    // Halves round away from zero: 63.5 gives 64.
    return static_cast<int>(std::lround(portValue));
}
