// Turns what the user names with --plugin into a plug-in of the right format: a
// VST 2.4 binary, an LV2 bundle folder, or an LV2 plug-in's URI.
#pragma once

#include <lilv/lilv.h>

#include <memory>
#include <string>

#include "host/formats/plugin.h"

/// A folder is an LV2 bundle (it must describe exactly one plug-in); an existing
/// file is a VST 2.4 binary; anything else with a scheme ("urn:", "http:") is an
/// LV2 URI looked up among the installed bundles. Throws `PluginLoadError` with
/// the reason, in words meant for the user.
std::unique_ptr<Plugin> openPlugin(const std::string& named);

/// The plug-in the user named, or our build in `ourFormat`, as `openPlugin` takes it.
/// Looks for ours (and, for LV2, reads its bundle), so call it where the plug-in is
/// then opened.
std::string chosenPlugin(const std::string& named, PluginFormat ourFormat = PluginFormat::Vst2);

/// The format `openPlugin` takes `named` to be, without loading anything.
PluginFormat formatOfName(const std::string& named);

/// The LV2 plug-in a bundle folder or URI names, as `openPlugin` finds it, without
/// making an instance. Throws `PluginLoadError` with the reason.
const LilvPlugin* findLv2Plugin(const std::string& named);
