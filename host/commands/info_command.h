// `info`: what a plug-in says about itself, its parameters and its programs.
#pragma once

#include <chrono>
#include <filesystem>
#include <ostream>

/// `plugin` empty: our own plug-in, the LV2 build if `lv2` is set. A bundle folder
/// or a URI is shown as an LV2 plug-in. Throws std::runtime_error if it cannot be
/// loaded, or when one of its calls takes longer than `callTimeLimit`.
void runInfo(const std::filesystem::path& plugin, std::ostream& out, bool lv2,
             std::chrono::milliseconds callTimeLimit);
