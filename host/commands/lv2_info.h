// What `info` shows of an LV2 plug-in: its URI, name, author and class, every
// port with its symbol, name, range, default, unit and scale points, its presets
// and the delay its latency port reports once audio runs.
#pragma once

#include <ostream>
#include <string>

#include "host/common/child_process.h"
#include "host/formats/lv2/lv2_plugin.h"

/// Runs one block of silence through the plug-in to read its latency port.
void printLv2Info(Lv2Plugin& plugin, std::ostream& out);

/// `info` for an LV2 plug-in: `named` a bundle folder or a URI, or empty for our
/// own LV2 build, its steps announced through `step`. Throws with the reason when
/// it cannot be loaded or is no LV2.
void runLv2Info(const std::string& named, std::ostream& out, const StepCallback& step);
