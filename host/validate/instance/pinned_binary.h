// Keeps an LV2 plug-in's binary loaded for as long as a check runs. lilv loads
// the binary for each instance and unloads it with the last one, so a check that
// makes instances one after another would load it anew each time: what a plug-in
// does when loaded again is probed once on its own, and the checks see the plug-in
// the way hosts that keep it loaded do.
#pragma once

#include <lilv/lilv.h>

#include <memory>

/// Null when the binary cannot be loaded; making an instance then says why.
std::shared_ptr<void> pinLv2Binary(const LilvPlugin* plugin);
