// Programs and parameters chosen the way a user names them on the command line,
// for a plug-in of either format: a program or preset by index or name; a
// parameter by name (or LV2 port symbol) with a number in its range or one of the
// texts it offers (an LV2 scale point, a text a VST 2.4 switch displays).
#pragma once

#include <string>

#include "host/formats/plugin.h"

/// `choice` is an index as `info` lists it (from 0) or a name, case ignored.
/// Throws std::runtime_error listing the valid choices.
void chooseProgram(Plugin& plugin, const std::string& choice);

/// `assignment` is "NAME=VALUE". A number is the parameter's own value, within
/// its range: 0 to 1 for VST 2.4, the port's minimum to maximum for LV2. Throws
/// std::runtime_error listing the parameters, the range or the texts.
void chooseParameter(Plugin& plugin, const std::string& assignment);
