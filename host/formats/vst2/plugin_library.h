// A plug-in binary loaded into the process, and the VST 2.4 entry point found in it.
// The only place that knows how the platform loads libraries, so that everything
// above it (the instance wrapper, the commands, the Windows runner) stays portable.
#pragma once

#include <filesystem>

#include "host/formats/plugin_load_error.h"
#include "vst/aeffect.h"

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
