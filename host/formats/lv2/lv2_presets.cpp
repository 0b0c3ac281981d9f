/*
 * Lists a plug-in's presets and writes a chosen one into an instance. readLv2Presets loads each
 * preset's data into the shared lilv world, or notes in its fault why that cannot be done.
 * applyLv2Preset builds a lilv state from that loaded data, so it needs an entry that
 * readLv2Presets produced. While the state is restored, lilv calls takePortValue with each port
 * value, which converts numbers to float and passes them to the caller's sink.
 */
#include "host/formats/lv2/lv2_presets.h"

#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host/common/quoted.h"
#include "host/formats/lv2/lv2_world.h"
#include "host/formats/plugin_load_error.h"

namespace {

// lilv passes a single pointer through to its callback, so the sink and its context travel
// together in this.
struct SinkCall {
    Lv2PortValueSink sink;
    void* context;
};

void takePortValue(const char* symbol, void* call, const void* value, uint32_t size, uint32_t type) {
    Lv2World& world = Lv2World::get();
    float number = 0.0f;
    if (type == world.urid(LV2_ATOM__Float) && size == sizeof(float)) {
        // Copied as bytes, since the value pointer is untyped and its alignment is not promised.
        std::memcpy(&number, value, sizeof number);
    } else if (type == world.urid(LV2_ATOM__Double) && size == sizeof(double)) {
        double wide;
        std::memcpy(&wide, value, sizeof wide);
        number = static_cast<float>(wide);
    } else if ((type == world.urid(LV2_ATOM__Int) || type == world.urid(LV2_ATOM__Bool)) && size == sizeof(int32_t)) {
        int32_t whole;
        std::memcpy(&whole, value, sizeof whole);
        number = static_cast<float>(whole);
    } else if (type == world.urid(LV2_ATOM__Long) && size == sizeof(int64_t)) {
        int64_t whole;
        std::memcpy(&whole, value, sizeof whole);
        // A float holds every whole number only up to 16777216; 16777217 arrives as 16777216.
        number = static_cast<float>(whole);
    } else {
        return;  // not a number a control port can hold
    }
    const auto& target = *static_cast<const SinkCall*>(call);
    target.sink(symbol, number, target.context);
}

/// Why a file the preset's values are said to be in cannot be read; empty when
/// every one can. lilv would leave such a preset empty without a word.
std::string unreadableSeeAlso(Lv2World& world, const LilvNode* preset) {
    std::string fault;
    LilvNodes* files = lilv_world_find_nodes(world.world(), preset, world.uri(LILV_NS_RDFS "seeAlso"), nullptr);
    LILV_FOREACH (nodes, i, files) {
        const LilvNode* file = lilv_nodes_get(files, i);
        if (!lilv_node_is_uri(file)) continue;
        char* path = lilv_file_uri_parse(lilv_node_as_uri(file), nullptr);
        if (path == nullptr) continue;  // not a local file: lilv's to fetch or not
        const std::filesystem::path local = path;
        lilv_free(path);
        std::error_code error;
        // The error_code overload keeps a failed lookup from throwing past the nodes still to be
        // freed.
        if (!std::filesystem::exists(local, error)) {
            fault = "its file " + quoted(local) + " is missing";
        } else if (!std::ifstream(local).is_open()) {
            fault = "its file " + quoted(local) + " cannot be read";
        }
        // Leaves by break, not return, so that the nodes are still freed.
        if (!fault.empty()) break;
    }
    lilv_nodes_free(files);
    return fault;
}

}  // namespace

std::vector<Lv2PresetInfo> readLv2Presets(const LilvPlugin* plugin) {
    Lv2World& world = Lv2World::get();
    std::vector<Lv2PresetInfo> presets;
    LilvNodes* related = lilv_plugin_get_related(plugin, world.uri(LV2_PRESETS__Preset));
    LILV_FOREACH (nodes, i, related) {
        const LilvNode* preset = lilv_nodes_get(related, i);
        std::string fault = unreadableSeeAlso(world, preset);
        // Loaded before the label is asked for, since the label may be in the preset's own file. A
        // faulty preset stays in the list, under its URI if no label is known yet.
        if (fault.empty()) lilv_world_load_resource(world.world(), preset);
        std::string label = takeText(lilv_world_get(world.world(), preset, world.uri(LILV_NS_RDFS "label"), nullptr));
        presets.push_back({lilv_node_as_uri(preset), label.empty() ? lilv_node_as_uri(preset) : label, fault});
    }
    lilv_nodes_free(related);
    // A bundle lists its presets in no order of its own; a stable one by label.
    std::stable_sort(presets.begin(), presets.end(),
                     [](const Lv2PresetInfo& a, const Lv2PresetInfo& b) { return a.label < b.label; });
    return presets;
}

void applyLv2Preset(const Lv2PresetInfo& preset, Lv2Instance& instance, Lv2PortValueSink sink, void* context) {
    if (!preset.fault.empty()) throw PluginLoadError(preset.fault);
    Lv2World& world = Lv2World::get();
    LilvNode* node = lilv_new_uri(world.world(), preset.uri.c_str());
    LilvState* state = lilv_state_new_from_world(world.world(), world.map(), node);
    lilv_node_free(node);
    if (state == nullptr) {
        throw PluginLoadError("preset \"" + preset.label + "\" could not be read");
    }
    SinkCall call{sink, context};
    // The callbacks run inside this call, so a SinkCall on the stack lives long enough. The
    // symbols belong to the state freed next, so a sink that keeps one must copy it.
    lilv_state_restore(state, instance.lilv(), &takePortValue, &call, 0, instance.features());
    lilv_state_free(state);
}
