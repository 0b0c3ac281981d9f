// Runs checks against a plug-in (a VST 2.4 binary, an LV2 bundle folder or URI),
// each in a child process of its own with the plug-in loaded afresh, and turns a crash, an abort or a hang into a FAIL of
// that check that names the step it happened in.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "host/validate/checks/check_catalogue.h"

struct RunSettings {
    /// As `openPlugin` takes it: a VST 2.4 binary, an LV2 bundle folder or an LV2 URI.
    std::string plugin;
    uint64_t seed = 1;
    std::chrono::milliseconds timeout{std::chrono::minutes(10)};
    /// Off: everything in this process, for a debugger; a crash ends the run.
    bool isolate = true;
    /// Lets the checked process print (the plug-in, a sanitizer).
    bool keepPluginOutput = false;
    /// What `probeReload` found, for the identity check to report.
    std::string reloadFault;
};

struct CheckOutcome {
    const CheckDefinition* check = nullptr;
    CheckResult result;
    double seconds = 0.0;
};

/// One line on what the plug-in says it is. Throws PluginLoadError with the reason
/// when it cannot be loaded, crashes while loading, or is no plug-in of its format.
/// An LV2 plug-in's description is read in this process (lilv runs none of its
/// code), so that every check's process finds it already read.
std::string describePlugin(const RunSettings& settings);

/// Loads the plug-in, makes an instance, unloads it all and does the same again in
/// one child process, as hosts that close and reopen a project do. Returns how the
/// second round failed ("crashed with SIGSEGV (Segmentation fault) when loaded again
/// in the same process ..."), or nothing; a failure of the first round is left to the
/// checks.
std::string probeReload(const RunSettings& settings);

CheckOutcome runCheck(const CheckDefinition& check, const RunSettings& settings);
