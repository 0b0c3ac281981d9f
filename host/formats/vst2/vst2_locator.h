// Where the host finds our plug-in when the user names none.
#pragma once

#include <filesystem>
#include <vector>

/// The places looked at, in order: the plug-in file next to the running program;
/// the one this build produced, but only while the program runs from its build
/// folder; the folder the build installs into; the user's VST folder (~/.vst);
/// the system's (/usr/local/lib/vst, /usr/lib/vst).
std::vector<std::filesystem::path> defaultPluginCandidates();

/// The first candidate that exists; throws std::runtime_error naming all of them
/// and `--plugin` when none does.
std::filesystem::path defaultPluginPath();
