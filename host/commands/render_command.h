// `render IN OUT`: one audio file through the plug-in into another.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "host/common/time_limit.h"
#include "host/formats/plugin.h"

constexpr int kDefaultBlockSize = 512;
constexpr int kMinBlockSize = 1;
// Far beyond any sequencer's buffer; keeps the block buffers a sane size.
constexpr int kMaxBlockSize = 65536;

struct RenderCommandOptions {
    std::filesystem::path input;
    std::filesystem::path output;
    std::string plugin;  // a VST 2.4 binary, an LV2 bundle folder or URI; empty: our own
    PluginFormat ourFormat = PluginFormat::Vst2;  // which build of ours, without `plugin`
    std::string program;                          // empty: the plug-in's initial program
    std::vector<std::string> parameters;          // "NAME=VALUE", applied after the program
    int blockSize = kDefaultBlockSize;
    bool keepLatency = false;
    bool floatOutput = false;
    bool quiet = false;
    /// How long one plug-in call may take before the plug-in counts as hung.
    std::chrono::milliseconds callTimeLimit = kDefaultTimeLimit;
};

/// Throws std::runtime_error with a message for the user; leaves no output behind then.
void runRender(const RenderCommandOptions& options);

/// How the user's messages name the plug-in before it is found.
std::string pluginNameForMessages(const std::string& named, PluginFormat ourFormat);
