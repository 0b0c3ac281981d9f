// A plug-in binary loaded into the process, and the VST 2.4 entry point found in it.
// The only place that knows how the platform loads libraries, so that everything
// above it (the instance wrapper, the commands, the Windows runner) stays portable.
#pragma once

#include <filesystem>
#include <stdexcept>

#include "vst/aeffect.h"

/// Any failure to load a plug-in or to start an effect from it; the message names the
/// binary and the reason and is meant to be shown to the user as it stands.
class PluginLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PluginLibrary {
public:
    /// Loads the binary and looks up its entry point (`VSTPluginMain`, or the older
    /// alias `main`). Throws `PluginLoadError` if the file cannot be loaded as a
    /// library or exports neither name.
    explicit PluginLibrary(const std::filesystem::path& path);
    ~PluginLibrary();

    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::filesystem::path& path() const { return path_; }
    VstPluginMainProc entryPoint() const { return entry_; }

private:
    std::filesystem::path path_;
    void* handle_ = nullptr;
    VstPluginMainProc entry_ = nullptr;
};
