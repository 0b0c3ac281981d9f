// What a plug-in may claim about itself before the host refuses to go on: counts
// and delays far beyond any real plug-in would otherwise make the host allocate
// gigabytes or feed hours of silence on a plug-in's word.
#pragma once

#include <string>

#include "host/formats/plugin.h"

/// Throws std::runtime_error naming the plug-in and the absurd count of channels,
/// parameters or programs.
void checkPluginCounts(const Plugin& plugin);

/// Empty when a host can compensate `delay` frames at `sampleRate`; otherwise why
/// not ("a delay of -100 frames is below 0"). Not a number, negative, or longer than
/// any plausible look-ahead is refused.
std::string delayFault(double delay, double sampleRate);

/// Throws std::runtime_error naming the plug-in and the delay if `delayFault` finds
/// fault with it.
void checkPluginDelay(const Plugin& plugin, double delay);
