// What a plug-in may claim about itself before the host refuses to go on: counts
// and delays far beyond any real plug-in would otherwise make the host allocate
// gigabytes or feed hours of silence on a plug-in's word.
#pragma once

#include "host/plugin_instance.h"

/// Throws std::runtime_error naming the plug-in and the absurd count.
void checkPluginCounts(const PluginInstance& instance);

/// Throws std::runtime_error naming the plug-in and the delay if it is negative or
/// longer than any plausible look-ahead at this sample rate.
void checkPluginDelay(const PluginInstance& instance, VstInt32 delay);
