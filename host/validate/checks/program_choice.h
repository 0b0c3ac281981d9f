// Checks whose faults depend on the plug-in's mode run once per program; a plug-in
// with very many programs has the first few tried.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/validate/instance/check_context.h"

constexpr int kMostProgramsTried = 16;

struct ProgramChoice {
    /// None: the plug-in has no programs, and keeps what it starts with.
    std::optional<int> index;
    /// "program 3 "Smoky Tube"", "preset 0 "Buggy One"", or "the start-up settings".
    std::string label;
    /// What the format calls it: "program" or "preset".
    std::string noun = "program";
};

std::vector<ProgramChoice> programsToTry(const CheckContext& context);
/// The plug-in as it starts, no program chosen.
ProgramChoice startUpChoice();
/// "8 programs", "8 presets", or "the start-up settings".
std::string programsText(const std::vector<ProgramChoice>& choices);
