// Parameter values as a check names them in a finding, so that the user can set
// them again: LV2 controls by symbol, VST 2.4 parameters by name.
#pragma once

#include <string>
#include <vector>

#include "host/formats/plugin.h"

struct ParameterValue {
    int index = 0;
    float value = 0.0f;
};

/// "cutoff = 440, gain = 0.5"; at most `most` values, then how many more.
std::string parameterValuesText(const Plugin& plugin, const std::vector<ParameterValue>& values, std::size_t most = 12);
