/*
 * Lists the programs a check goes through, named by an instance that lives only for this call. The
 * list stops at `kMostProgramsTried`. A plug-in without programs gets one entry with no index, so
 * the list is not empty and a loop over it still runs once.
 */
#include "host/validate/program_choice.h"

#include <algorithm>

#include "host/validate/report_text.h"

namespace {
constexpr const char* kStartUpSettings = "the start-up settings";
}

std::vector<ProgramChoice> programsToTry(const CheckContext& context) {
    const PluginInstance instance(context.library);
    std::vector<ProgramChoice> choices;
    const VstInt32 count = std::min(instance.numPrograms(), kMostProgramsTried);
    for (VstInt32 index = 0; index < count; ++index) {
        choices.push_back({index, "program " + std::to_string(index) + " " + quotedText(instance.programName(index))});
    }
    if (choices.empty()) choices.push_back({std::nullopt, kStartUpSettings});
    return choices;
}

std::string programsText(const std::vector<ProgramChoice>& choices) {
    // Only the start-up entry lacks an index; a plug-in with a single real program is counted
    // instead.
    if (choices.size() == 1 && !choices.front().index) return kStartUpSettings;
    return counted(static_cast<long>(choices.size()), "program");
}
