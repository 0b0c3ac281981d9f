// An LV2 plug-in's presets: found through lilv, and applied the way hosts apply
// them, by writing port values by symbol (the plug-in is not told).
#pragma once

#include <lilv/lilv.h>

#include <string>
#include <vector>

#include "host/formats/lv2/lv2_instance.h"

struct Lv2PresetInfo {
    std::string uri;
    std::string label;
    std::string fault;  // why its values cannot be read (a file it names is missing); empty when they can
};

/// The plug-in's presets, in the order of their labels.
std::vector<Lv2PresetInfo> readLv2Presets(const LilvPlugin* plugin);

/// Called with each port value a preset holds; values of types no control port can
/// hold are left out.
using Lv2PortValueSink = void (*)(const char* symbol, float value, void* context);

/// Restores the preset into `instance` (its state, if it has any) and hands each port
/// value to `sink`. Throws `PluginLoadError` when the preset cannot be read,
/// its `fault` for one known to be unreadable.
void applyLv2Preset(const Lv2PresetInfo& preset, Lv2Instance& instance, Lv2PortValueSink sink, void* context);
