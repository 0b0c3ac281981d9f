// What every check gets: the plug-in, already found in the check's own process
// (a VST 2.4 binary loaded, or an LV2 plug-in's description read), the seed of its
// random numbers, and the way to name the step it takes.
#pragma once

#include <lilv/lilv.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/common/child_process.h"
#include "host/formats/plugin.h"
#include "host/formats/vst2/vst2_library.h"

/// Whether the instances a check made were fed notes.
struct NoteUse {
    bool fed = false;
    /// An instrument that takes no notes in this format ran without them.
    bool instrumentWithoutNotes = false;
};

struct CheckContext {
    PluginFormat format = PluginFormat::Vst2;
    std::shared_ptr<const Vst2Library> library;  // VST 2.4
    const LilvPlugin* lv2 = nullptr;               // LV2
    std::shared_ptr<void> pinnedBinary;            // LV2: loaded for the check's whole run
    uint64_t seed = 1;
    /// How the plug-in failed when loaded a second time in one process, found once
    /// before the checks; empty when it did not, or when that was not tried.
    std::string reloadFault;
    /// Set for checks that give instruments notes; records whether they did.
    std::shared_ptr<NoteUse> notes;
    StepCallback onStep;

    /// Names what comes next, so that a crash can be reported with it.
    void step(std::string_view what) const {
        if (onStep) onStep(what);
    }
};
