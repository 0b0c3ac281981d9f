// `render IN OUT`: one audio file through the plug-in into another.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "vst/aeffect.h"

constexpr VstInt32 kDefaultBlockSize = 512;
constexpr VstInt32 kMinBlockSize = 1;
// Far beyond any sequencer's buffer; keeps the block buffers a sane size.
constexpr VstInt32 kMaxBlockSize = 65536;

struct RenderCommandOptions {
    std::filesystem::path input;
    std::filesystem::path output;
    std::filesystem::path plugin;  // empty: our own plug-in
    std::string program;           // empty: the plug-in's initial program
    std::vector<std::string> parameters;  // "NAME=VALUE", applied after the program
    VstInt32 blockSize = kDefaultBlockSize;
    bool keepLatency = false;
    bool floatOutput = false;
    bool quiet = false;
};

/// Throws std::runtime_error with a message for the user; leaves no output behind then.
void runRender(const RenderCommandOptions& options);

/// The plug-in the user named, or ours.
std::filesystem::path chosenPlugin(const std::filesystem::path& named);
