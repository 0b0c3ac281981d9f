// Runs a piece of a check in a process of its own, for calls no host makes: a
// plug-in may well crash in them, and that crash must neither end the check nor
// hide what the check finds after it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "host/common/child_process.h"

/// How long such a piece may take before it counts as hung.
constexpr std::chrono::seconds kSeparateRunLimit{30};

/// Nothing when `work` returns an empty text; otherwise one line on what went
/// wrong: the text it returned, or how its process ended ("crashed with SIGSEGV
/// (Segmentation fault) during: a call of -1 frames").
std::optional<std::string> runSeparately(const ChildWork& work);
