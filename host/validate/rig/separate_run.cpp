#include "host/validate/rig/separate_run.h"

std::optional<std::string> runSeparately(const ChildWork& work) {
    // The output streams are already those the check runs with: kept, or quiet.
    const ChildOutcome outcome = runInChild(work, ChildSettings{kSeparateRunLimit, true});
    std::string what;
    switch (outcome.end) {
        case ChildOutcome::End::Finished:
            if (outcome.text.empty()) return std::nullopt;
            return outcome.text;
        case ChildOutcome::End::Threw:
            what = "stopped: " + outcome.text;
            break;
        default:
            what = outcome.failure;
            break;
    }
    return outcome.lastStep.empty() ? what : what + " during: " + outcome.lastStep;
}
