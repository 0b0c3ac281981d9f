// Drives a plug-in binary straight through its effect record, with none of the
// host's code: the reference that the host's renders are compared with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "vst/aeffect.h"

struct DirectSettings {
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 512;
    std::optional<VstInt32> program;
    std::vector<std::pair<VstInt32, float>> parameters;  // set after the program, in order
    /// Frames of silence run through before the input, after which the effect is
    /// switched off and on again, so that it starts from settled settings.
    int64_t settleFrames = 0;
};

struct DirectResult {
    VstInt32 initialDelay = 0;
    std::vector<std::vector<float>> outputs;  // one buffer per plug-in output
};

/// Opens the effect, applies the settings (the current program is selected again
/// when none is given), switches it on, settles it, processes `inputs` (one buffer
/// per plug-in input, all of one length) in consecutive blocks of the block size,
/// switches it off and closes it. Fails the current test if anything is amiss.
DirectResult driveDirectly(const std::filesystem::path& plugin, std::vector<std::vector<float>> inputs,
                           const DirectSettings& settings);
