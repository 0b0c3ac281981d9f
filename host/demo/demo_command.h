// `demo [DIR]`: a synthesized piece of music through every program of the plug-in,
// a table of the levels, and a picture of what each program does to a sine.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "host/common/time_limit.h"
#include "host/formats/plugin.h"

constexpr const char* kDefaultDemoFolder = "ombrelux-demo";

struct DemoCommandOptions {
    std::filesystem::path folder = kDefaultDemoFolder;
    std::string plugin;  // a VST 2.4 binary, an LV2 bundle folder or URI; empty: our own
    PluginFormat ourFormat = PluginFormat::Vst2;  // which build of ours, without `plugin`
    bool quiet = false;
    bool force = false;  // replace files of the demo's names that were there before
    /// How long one plug-in call may take before the plug-in counts as hung.
    std::chrono::milliseconds callTimeLimit = kDefaultTimeLimit;
};

/// Throws std::runtime_error with a message for the user.
void runDemo(const DemoCommandOptions& options);
