// `validate`: the torture test for a VST 2.4 or LV2 plug-in, ours unless told otherwise.
#pragma once

#include <CLI/CLI.hpp>

/// Adds the subcommand to the program's command line. When any check fails, its
/// callback throws after the report, so that the program ends with an error.
void addValidateCommand(CLI::App& app);
