// How long a plug-in may take before it counts as hung, as every command's
// --timeout sets it: one call for render, info and demo, one check for validate.
#pragma once

#include <chrono>

/// Generous: a plug-in may load gigabytes of samples when it is made.
constexpr double kDefaultTimeoutSeconds = 600.0;
constexpr double kMinTimeoutSeconds = 0.001;
constexpr double kMaxTimeoutSeconds = 86400.0;

constexpr std::chrono::milliseconds kDefaultTimeLimit{static_cast<long long>(kDefaultTimeoutSeconds * 1000)};
