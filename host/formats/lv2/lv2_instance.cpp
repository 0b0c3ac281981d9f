/*
 * Makes a single plug-in instance through lilv, after refusing plug-ins whose required features
 * are not offered. The constructor fills the options and the feature list, instantiates with them,
 * and on failure asks lv2LoadFault for a reason to put in the exception. The plug-in is handed
 * pointers to members, the block lengths and rate among them, so those stay in this object for as
 * long as the instance lives. activate and deactivate keep the flag by which the destructor
 * decides whether to deactivate first.
 */
#include "host/formats/lv2/lv2_instance.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdio>

#include "host/formats/lv2/lilv_messages.h"
#include "host/formats/lv2/lv2_diagnosis.h"
#include "host/formats/lv2/lv2_world.h"
#include "host/formats/plugin_load_error.h"

namespace {

// What this host gives every instance; a plug-in that requires anything else is refused.
constexpr const char* kOffered[] = {LV2_URID__map, LV2_URID__unmap, LV2_OPTIONS__options,
                                    LV2_BUF_SIZE__boundedBlockLength, LV2_CORE__hardRTCapable,
                                    LV2_CORE__inPlaceBroken, LV2_CORE__isLive};

std::string uriOf(const LilvPlugin* plugin) { return lilv_node_as_uri(lilv_plugin_get_uri(plugin)); }

}  // namespace

// Works from the description alone, so a plug-in can be checked without making it.
std::vector<std::string> Lv2Instance::missingFeatures(const LilvPlugin* plugin) {
    std::vector<std::string> missing;
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    LILV_FOREACH (nodes, i, required) {
        const std::string feature = lilv_node_as_uri(lilv_nodes_get(required, i));
        // The search compares text, since feature is a std::string; comparing pointers would miss
        // equal URIs.
        if (std::find(std::begin(kOffered), std::end(kOffered), feature) == std::end(kOffered)) {
            missing.push_back(feature);
        }
    }
    lilv_nodes_free(required);
    return missing;
}

void Lv2Instance::requireFeatures(const LilvPlugin* plugin) {
    const std::vector<std::string> missing = missingFeatures(plugin);
    if (!missing.empty()) {
        std::string list;
        for (const std::string& feature : missing) list += (list.empty() ? "" : ", ") + feature;
        throw PluginLoadError("LV2 plug-in <" + uriOf(plugin) + "> needs features this host does not offer: " + list);
    }
}

Lv2Instance::Lv2Instance(const LilvPlugin* plugin, double sampleRate, int nominalBlockFrames, int maxBlockFrames) {
    requireFeatures(plugin);
    Lv2World& world = Lv2World::get();
    nominalBlock_ = nominalBlockFrames;
    // The announced maximum is kept from falling below the nominal length: 1024 nominal with 512
    // maximum announces 1024.
    maxBlock_ = std::max(nominalBlockFrames, maxBlockFrames);
    rateOption_ = static_cast<float>(sampleRate);
    const LV2_URID intType = world.urid(LV2_ATOM__Int);
    // Each real option points at its member rather than holding the value, and the entry with key
    // 0 ends the list.
    options_ = {
        {LV2_OPTIONS_INSTANCE, 0, world.urid(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &minBlock_},
        {LV2_OPTIONS_INSTANCE, 0, world.urid(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &maxBlock_},
        {LV2_OPTIONS_INSTANCE, 0, world.urid(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType,
         &nominalBlock_},
        {LV2_OPTIONS_INSTANCE, 0, world.urid(LV2_PARAMETERS__sampleRate), sizeof(float),
         world.urid(LV2_ATOM__Float), &rateOption_},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    featureStorage_ = {
        {LV2_URID__map, world.map()},
        {LV2_URID__unmap, world.unmap()},
        {LV2_OPTIONS__options, options_.data()},
        {LV2_BUF_SIZE__boundedBlockLength, nullptr},
    };
    // Pointers into featureStorage_ are taken only after it is complete, since growing it could
    // move the entries.
    for (const LV2_Feature& feature : featureStorage_) features_.push_back(&feature);
    // LV2 finds the end of the feature array by its null pointer.
    features_.push_back(nullptr);

    {
        // The scope ends the silence before any error is raised below.
        const LilvMessagesHeld quiet;
        instance_ = callPlugin([&] { return lilv_plugin_instantiate(plugin, sampleRate, features_.data()); });
    }
    if (instance_ == nullptr) {
        std::string fault;
        {
            const LilvMessagesHeld quiet;
            // The diagnosis runs only after a failure, as it parses the files again and may load
            // the binary.
            fault = lv2LoadFault(plugin);
        }
        if (!fault.empty()) throw PluginLoadError("LV2 plug-in <" + uriOf(plugin) + "> cannot be made: " + fault);
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.6g", sampleRate);
        throw PluginLoadError("LV2 plug-in <" + uriOf(plugin) + "> could not be made at " + rate +
                              " Hz: its instantiate returned nothing");
    }
}

Lv2Instance::~Lv2Instance() {
    if (active_) {
        lilv_instance_deactivate(instance_);
    }
    lilv_instance_free(instance_);
}

void Lv2Instance::activate() {
    callPlugin([&] { lilv_instance_activate(instance_); });
    active_ = true;
}

void Lv2Instance::deactivate() {
    callPlugin([&] { lilv_instance_deactivate(instance_); });
    active_ = false;
}
