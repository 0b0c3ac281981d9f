// A plug-in binary loaded into the process, and the VST 2.4 entry point found in it.
// The one place that loads VST 2.4 binaries in the platform's own way, so that everything
// above it (the instance wrapper, the commands, the Windows runner) stays portable.
#pragma once

#include <filesystem>

#include "host/formats/plugin_load_error.h"
#include "vst/aeffect.h"

class Vst2Library {
public:
    /// Loads the binary and looks up its entry point (`VSTPluginMain`, or the older
    /// alias `main`). Throws `PluginLoadError` if the file cannot be loaded as a
    /// library or exports neither name.
    explicit Vst2Library(const std::filesystem::path& path);
    ~Vst2Library();

    Vst2Library(const Vst2Library&) = delete;
    Vst2Library& operator=(const Vst2Library&) = delete;

    const std::filesystem::path& path() const { return path_; }
    VstPluginMainProc entryPoint() const { return entry_; }

private:
    std::filesystem::path path_;
    void* handle_ = nullptr;
    VstPluginMainProc entry_ = nullptr;
};
