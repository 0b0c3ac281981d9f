// One instance of an LV2 plug-in, made with the features and options this host
// offers. It connects nothing: the caller connects the ports, in any order and at
// any moment the format allows (before activate, between runs).
#pragma once

#include <lilv/lilv.h>
#include <lv2/options/options.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/formats/plugin_call.h"

class Lv2Instance {
public:
    /// `nominalBlockFrames` is the usual length of a run, `maxBlockFrames` the most
    /// any run carries. Throws `PluginLoadError` naming the URI when the plug-in
    /// needs a feature this host does not offer, or its instantiate gives nothing.
    Lv2Instance(const LilvPlugin* plugin, double sampleRate, int nominalBlockFrames, int maxBlockFrames);
    /// Deactivates first when active, as the format asks of a host.
    ~Lv2Instance();

    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    void connect(uint32_t port, void* data) {
        callPlugin([&] { lilv_instance_connect_port(instance_, port, data); });
    }
    void activate();
    void deactivate();
    bool isActive() const { return active_; }
    void run(uint32_t frames) {
        callPlugin([&] { lilv_instance_run(instance_, frames); });
    }
    /// What the plug-in answers for an extension's URI; null for none.
    const void* extensionData(const char* uri) const {
        return callPlugin([&] { return lilv_instance_get_extension_data(instance_, uri); });
    }

    LilvInstance* lilv() const { return instance_; }
    const LV2_Feature* const* features() const { return features_.data(); }

    /// The features the plug-in requires that this host does not offer, by URI.
    static std::vector<std::string> missingFeatures(const LilvPlugin* plugin);
    /// Throws `PluginLoadError` naming them when there are any.
    static void requireFeatures(const LilvPlugin* plugin);

private:
    bool active_ = false;
    LilvInstance* instance_ = nullptr;
    std::vector<LV2_Options_Option> options_;
    int32_t minBlock_ = 0;
    int32_t nominalBlock_ = 0;
    int32_t maxBlock_ = 0;
    float rateOption_ = 0.0f;
    std::vector<LV2_Feature> featureStorage_;
    std::vector<const LV2_Feature*> features_;
};
