#include "host/commands/isolated_plugin_run.h"

#include <chrono>
#include <stdexcept>


namespace {

// A render takes as long as its file needs; the limit is only there because the
// child runner wants one (and its poll takes milliseconds in an int).
constexpr std::chrono::hours kNoTimeLimit{24 * 24};

}  // namespace

std::string runPluginIsolated(const std::string& pluginName, const ChildWork& work) {
    ChildSettings settings;
    settings.timeout = kNoTimeLimit;
    settings.keepOutput = true;  // progress bars, warnings and the plug-in's own words
    const ChildOutcome outcome = runInChild(work, settings);
    switch (outcome.end) {
        case ChildOutcome::End::Finished:
            return outcome.text;
        case ChildOutcome::End::Threw:
            throw std::runtime_error(outcome.text);
        default:
            break;
    }
    const std::string step = outcome.lastStep.empty() ? "starting" : outcome.lastStep;
    throw std::runtime_error("the plug-in " + pluginName + " " + outcome.failure + " while " + step);
}
