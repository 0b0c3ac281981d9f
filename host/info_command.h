// `info`: what a plug-in says about itself, its parameters and its programs.
#pragma once

#include <filesystem>
#include <ostream>

/// `plugin` empty: our own plug-in. Throws std::runtime_error if it cannot be loaded.
void runInfo(const std::filesystem::path& plugin, std::ostream& out);
