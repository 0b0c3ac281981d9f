// Runs the part of a command that drives a plug-in in a child process, so that a
// plug-in that crashes, aborts, exits or hangs takes only the child down: the
// command then ends with one line naming the plug-in and the step it died in, and
// the parent still removes what it was writing.
#pragma once

#include <chrono>
#include <string>

#include "host/common/child_process.h"

/// The work announces its steps ("processing audio") through the callback, and
/// `callReturned` after each of the many short calls a step may make; each step
/// and each call gets `timeLimit`. Returns the work's result text; rethrows the
/// work's own error message as std::runtime_error, and turns a crash or a hang
/// into one naming the plug-in as `pluginName` reads (a quoted path, a URI).
std::string runPluginIsolated(const std::string& pluginName, const ChildWork& work,
                              std::chrono::milliseconds timeLimit);
