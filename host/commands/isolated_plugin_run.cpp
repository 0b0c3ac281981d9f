/*
 * Hands the work to runInChild and sorts what comes back: a finished run yields its text, while a
 * thrown message, a call that ran too long or a child that died becomes a std::runtime_error. The
 * message names the plug-in and its last step unless the outcome says that other work was under
 * way.
 */
#include "host/commands/isolated_plugin_run.h"

#include <cstdio>
#include <stdexcept>

namespace {

// Turns 1500 ms into "1.5 s" and 2000 ms into "2 s", because %g drops trailing zeros.
std::string secondsText(std::chrono::milliseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(duration.count()) / 1000.0);
    return text;
}

}  // namespace

std::string runPluginIsolated(const std::string& pluginName, const ChildWork& work,
                              std::chrono::milliseconds timeLimit) {
    ChildSettings settings;
    settings.timeout = timeLimit;
    settings.timeoutPerCall = true;  // a render takes as long as its file needs
    settings.keepOutput = true;      // progress bars, warnings and the plug-in's own words
    const ChildOutcome outcome = runInChild(work, settings);
    // A child that ends before it announces a step still gets a complete message, ending in "while
    // starting".
    const std::string step = outcome.lastStep.empty() ? "starting" : outcome.lastStep;
    switch (outcome.end) {
        case ChildOutcome::End::Finished:
            return outcome.text;
        case ChildOutcome::End::Threw:
            throw std::runtime_error(outcome.text);
        default:
            break;
    }
    // Has to come before the messages below, which put the blame on the plug-in for a timeout and
    // a crash alike.
    if (!outcome.ownWork.empty()) {
        throw std::runtime_error("the " + outcome.ownWork + " " +
                                 (outcome.end == ChildOutcome::End::TimedOut
                                      ? "did not return within " + secondsText(timeLimit)
                                      : outcome.failure) +
                                 " (the plug-in " + pluginName + " is not at fault)");
    }
    switch (outcome.end) {
        case ChildOutcome::End::TimedOut:
            throw std::runtime_error("the plug-in " + pluginName + " did not return within " +
                                     secondsText(timeLimit) + " while " + step +
                                     ", and was stopped (--timeout allows a slow plug-in longer)");
        default:
            break;
    }
    throw std::runtime_error("the plug-in " + pluginName + " " + outcome.failure + " while " + step);
}
