/*
 * Lists the places where the plug-in may lie and returns the first that holds a regular file. The
 * order of insertion is the order of preference: beside the running program, then the build's own
 * output if that macro is defined, then the user's .vst folder outside Windows.
 */
#include "host/plugin_locator.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
constexpr const char* kPluginFileName = "Ombrelux.dll";
#else
constexpr const char* kPluginFileName = "Ombrelux.so";
#endif

std::filesystem::path runningProgram() {
#ifdef _WIN32
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    // A result that fills the buffer was cut short, so it is treated like a failure and gives an
    // empty path.
    return length > 0 && length < MAX_PATH ? std::filesystem::path(buffer) : std::filesystem::path();
#else
    std::error_code error;
    // Where this link cannot be read, the empty result makes the caller leave out the folder
    // beside the program.
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
#endif
}

}  // namespace

std::vector<std::filesystem::path> defaultPluginCandidates() {
    std::vector<std::filesystem::path> candidates;
    if (const auto program = runningProgram(); !program.empty()) {
        candidates.push_back(program.parent_path() / kPluginFileName);
    }
#ifdef OMBRELUX_BUILT_PLUGIN
    candidates.emplace_back(OMBRELUX_BUILT_PLUGIN);
#endif
#ifndef _WIN32
    // Unset and empty are both ruled out: the first must not reach the path constructor as null,
    // the second would give a relative path.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        candidates.push_back(std::filesystem::path(home) / ".vst" / kPluginFileName);
    }
#endif
    return candidates;
}

std::filesystem::path defaultPluginPath() {
    const auto candidates = defaultPluginCandidates();
    std::string looked;
    for (const auto& candidate : candidates) {
        std::error_code error;
        // Errors from the file system count as "not here", so one unreadable folder does not end
        // the search.
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
        looked += "\n  " + candidate.string();
    }
    throw std::runtime_error("the Ombrelux plug-in was not found; looked in:" + looked +
                             "\nname a plug-in file with --plugin PATH");
}
