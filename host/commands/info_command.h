// `info`: what a plug-in says about itself, its parameters and its programs.
#pragma once

#include <filesystem>
#include <ostream>

/// `plugin` empty: our own plug-in, the LV2 build if `lv2` is set. A bundle folder
/// or a URI is shown as an LV2 plug-in. Throws std::runtime_error if it cannot be loaded.
void runInfo(const std::filesystem::path& plugin, std::ostream& out, bool lv2 = false);
