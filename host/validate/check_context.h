// What every check gets: the plug-in binary, already loaded in the check's own
// process, the seed of its random numbers, and the way to name the step it takes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/common/child_process.h"
#include "host/formats/vst2/plugin_library.h"

struct CheckContext {
    std::shared_ptr<const PluginLibrary> library;
    uint64_t seed = 1;
    StepCallback onStep;

    /// Names what comes next, so that a crash can be reported with it.
    void step(std::string_view what) const {
        if (onStep) onStep(what);
    }
};
