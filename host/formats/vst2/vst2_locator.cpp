/*
 * Builds an ordered list of places where the plug-in may lie and picks the first that holds a
 * regular file. The order is the priority, and a path that turns up twice keeps its earlier place.
 * Places that depend on the running program or on HOME are left out when those cannot be
 * determined. If nothing is found, the error lists the paths tried.
 */
#include "host/formats/vst2/vst2_locator.h"

#include <algorithm>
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
// Where Linux distributions and local installs put VST 2 plug-ins for everyone.
constexpr const char* kSystemPluginFolders[] = {"/usr/local/lib/vst", "/usr/lib/vst"};
#endif

std::filesystem::path runningProgram() {
#ifdef _WIN32
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    // A length equal to MAX_PATH means the name was cut off, so it counts as unknown, like a
    // failed call.
    return length > 0 && length < MAX_PATH ? std::filesystem::path(buffer) : std::filesystem::path();
#else
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
#endif
}

/// True if `path` lies inside `folder` (both as the file system resolves them).
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    std::error_code error;
    // weakly_canonical resolves links and ".." for the part of the path that exists and accepts a
    // missing rest.
    const auto resolvedPath = std::filesystem::weakly_canonical(path, error);
    const auto resolvedFolder = std::filesystem::weakly_canonical(folder, error);
    if (error || resolvedFolder.empty()) {
        return false;
    }
    // Compares whole path components, not characters: for folder /src/build and path
    // /src/build-old/ombrelux the walk stops at "build", so the path is outside. It is inside when
    // the folder's components run out without a difference.
    const auto [mismatch, ignored] = std::mismatch(resolvedFolder.begin(), resolvedFolder.end(),
                                                   resolvedPath.begin(), resolvedPath.end());
    return mismatch == resolvedFolder.end();
}

void addOnce(std::vector<std::filesystem::path>& candidates, const std::filesystem::path& candidate) {
    if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end()) {
        candidates.push_back(candidate);
    }
}

}  // namespace

std::vector<std::filesystem::path> defaultPluginCandidates() {
    std::vector<std::filesystem::path> candidates;
    const auto program = runningProgram();
    if (!program.empty()) {
        addOnce(candidates, program.parent_path() / kPluginFileName);
    }
#if defined(OMBRELUX_BUILT_PLUGIN) && defined(OMBRELUX_BUILD_DIR)
    // Only the program that this build made and that still runs from its build
    // folder knows where that build put the plug-in; a copy installed elsewhere
    // must not pick up a stale build's file.
    if (!program.empty() && isInside(program, OMBRELUX_BUILD_DIR)) {
        addOnce(candidates, OMBRELUX_BUILT_PLUGIN);
    }
#endif
#ifdef OMBRELUX_INSTALL_DIR
    addOnce(candidates, std::filesystem::path(OMBRELUX_INSTALL_DIR) / kPluginFileName);
#endif
#ifndef _WIN32
    // An empty HOME would turn this candidate into ".vst/Ombrelux.so", relative to whatever folder
    // the program was started in.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        addOnce(candidates, std::filesystem::path(home) / ".vst" / kPluginFileName);
    }
    for (const char* folder : kSystemPluginFolders) {
        addOnce(candidates, std::filesystem::path(folder) / kPluginFileName);
    }
#endif
    return candidates;
}

std::filesystem::path defaultPluginPath() {
    const auto candidates = defaultPluginCandidates();
    std::string looked;
    for (const auto& candidate : candidates) {
        std::error_code error;
        // With the error_code overload, a folder that cannot be read counts as a miss and the
        // search goes on instead of throwing. A directory with the plug-in's name is passed over
        // too.
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
        looked += "\n  " + candidate.string();
    }
    throw std::runtime_error("the Ombrelux plug-in was not found; looked in:" + looked +
                             "\nname a plug-in file with --plugin PATH");
}
