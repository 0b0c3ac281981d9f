// What a plug-in may claim about itself before the host refuses to go on: counts
// and delays far beyond any real plug-in would otherwise make the host allocate
// gigabytes or feed hours of silence on a plug-in's word.
#pragma once

#include "host/formats/plugin.h"

/// Throws std::runtime_error naming the plug-in and the absurd count of channels,
/// parameters or programs.
void checkPluginCounts(const Plugin& plugin);

/// Throws std::runtime_error naming the plug-in and the delay if it is negative or
/// longer than any plausible look-ahead at its sample rate.
void checkPluginDelay(const Plugin& plugin, int delay);
