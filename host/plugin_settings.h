// Programs and parameters chosen the way a user names them on the command line:
// a program by index or name, a parameter by name with a normalized value or,
// for a stepped parameter such as a mode switch, by one of the texts it displays.
#pragma once

#include <string>

#include "host/plugin_instance.h"

/// `choice` is an index as `info` lists it (from 0) or a program name, case ignored.
/// Throws std::runtime_error listing the valid choices.
void selectProgram(PluginInstance& instance, const std::string& choice);

/// `assignment` is "NAME=VALUE": NAME a parameter name, case ignored; VALUE a number
/// from 0 to 1 or a text the parameter displays at some value ("Type=Tube").
/// Throws std::runtime_error listing the parameters, the range or the texts.
void applyParameter(PluginInstance& instance, const std::string& assignment);
