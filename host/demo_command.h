// `demo [DIR]`: a synthesized piece of music through every program of the plug-in,
// a table of the levels, and a picture of what each program does to a sine.
#pragma once

#include <filesystem>

constexpr const char* kDefaultDemoFolder = "ombrelux-demo";

struct DemoCommandOptions {
    std::filesystem::path folder = kDefaultDemoFolder;
    std::filesystem::path plugin;  // empty: our own plug-in
    bool quiet = false;
};

/// Throws std::runtime_error with a message for the user.
void runDemo(const DemoCommandOptions& options);
