// Runs the part of a command that drives a plug-in in a child process, so that a
// plug-in that crashes, aborts or exits takes only the child down: the command
// then ends with one line naming the plug-in and the step it died in, and the
// parent still removes what it was writing.
#pragma once

#include <string>

#include "host/common/child_process.h"

/// The work announces its steps ("processing audio") through the callback and
/// returns a result text. Returns that text; rethrows the work's own error
/// message as std::runtime_error, and turns a crash into one naming the plug-in
/// as `pluginName` reads (a quoted path, a URI).
std::string runPluginIsolated(const std::string& pluginName, const ChildWork& work);
