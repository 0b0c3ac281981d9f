// Checks of the option values the commands share, each answering a wrong value
// with a plain message that says what is accepted.
#pragma once

#include <CLI/CLI.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "host/common/time_limit.h"

/// --timeout's check: a number of seconds from kMinTimeoutSeconds to kMaxTimeoutSeconds.
CLI::Validator timeoutSeconds();

/// A checked --timeout as the child runner takes it.
std::chrono::milliseconds timeoutDuration(double seconds);

/// One of `names`, case ignored; passes the name on in the case of `names`.
CLI::Validator oneOf(const std::vector<std::string>& names);

/// A plug-in format's name as --format takes it: vst or lv2, case ignored.
CLI::Validator formatName();

/// Refuses an empty value, which an unset shell variable gives, with `expected`
/// saying what to give instead.
CLI::Validator nonEmpty(const std::string& expected);

/// "NAME=VALUE" with neither part empty.
CLI::Validator nameEqualsValue();
