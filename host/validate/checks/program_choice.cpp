/*
 * Opens an instance to list the programs a check should run with, at most kMostProgramsTried, and
 * puts one choice without an index in the list when there are none, so that callers get at least
 * one and programsText can rely on a first element.
 */
#include "host/validate/checks/program_choice.h"

#include <algorithm>

#include "host/validate/instance/open_instance.h"
#include "host/validate/report/report_text.h"

namespace {
constexpr const char* kStartUpSettings = "the start-up settings";
}

ProgramChoice startUpChoice() { return {std::nullopt, kStartUpSettings}; }

std::vector<ProgramChoice> programsToTry(const CheckContext& context) {
    const auto instance = openInstance(context);
    std::vector<ProgramChoice> choices;
    const int count = std::min(instance->programCount(), kMostProgramsTried);
    const std::string noun = context.format == PluginFormat::Lv2 ? "preset" : "program";
    for (int index = 0; index < count; ++index) {
        choices.push_back(
            {index, noun + " " + std::to_string(index) + " " + quotedText(instance->programName(index)), noun});
    }
    if (choices.empty()) choices.push_back(startUpChoice());
    return choices;
}

std::string programsText(const std::vector<ProgramChoice>& choices) {
    // The missing index decides, not the size: a plug-in with a single program is still counted.
    if (choices.size() == 1 && !choices.front().index) return kStartUpSettings;
    return counted(static_cast<long>(choices.size()), choices.front().noun);
}
