#include "host/plugin_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/choice_text.h"

namespace {

// A stepped parameter is found by stepping through its range and reading what it
// displays. A thousand steps catch every switch position a plug-in would offer.
constexpr int kDisplayScanSteps = 1000;
// A parameter that shows more distinct texts than this is continuous; its texts
// (numbers) are not worth listing as choices.
constexpr std::size_t kMaxListedTexts = 16;

std::vector<std::string> programNames(const PluginInstance& instance) {
    std::vector<std::string> names;
    for (VstInt32 index = 0; index < instance.numPrograms(); ++index) {
        names.push_back(instance.programName(index));
    }
    return names;
}

VstInt32 findParameter(const PluginInstance& instance, const std::string& name) {
    std::vector<std::string> names;
    for (VstInt32 index = 0; index < instance.numParams(); ++index) {
        const std::string candidate = trimmed(instance.parameterName(index));
        if (sameIgnoringCase(candidate, name)) {
            return index;
        }
        names.push_back(candidate);
    }
    throw std::runtime_error("unknown parameter '" + name + "'; the plug-in has: " + joined(names));
}

struct DisplayScan {
    std::optional<float> match;
    std::vector<std::string> texts;  // distinct texts in the order of the range
};

/// Steps the parameter through its range looking for `wanted` among its display
/// texts; leaves the parameter as it found it.
DisplayScan scanDisplayTexts(PluginInstance& instance, VstInt32 index, const std::string& wanted) {
    DisplayScan scan;
    const float original = instance.parameter(index);
    for (int step = 0; step <= kDisplayScanSteps && !scan.match; ++step) {
        const float value = static_cast<float>(static_cast<double>(step) / kDisplayScanSteps);
        instance.setParameter(index, value);
        const std::string text = trimmed(instance.parameterDisplay(index));
        if (sameIgnoringCase(text, wanted)) {
            scan.match = value;
        } else if (std::find(scan.texts.begin(), scan.texts.end(), text) == scan.texts.end()) {
            scan.texts.push_back(text);
        }
    }
    instance.setParameter(index, original);
    return scan;
}

}  // namespace

void selectProgram(PluginInstance& instance, const std::string& choice) {
    const std::vector<std::string> names = programNames(instance);
    if (names.empty()) {
        throw std::runtime_error("cannot select program '" + choice + "': the plug-in has no programs");
    }
    std::optional<VstInt32> index = parseWhole<VstInt32>(choice);
    if (!index) {
        const auto named = std::find_if(names.begin(), names.end(),
                                        [&](const std::string& name) { return sameIgnoringCase(name, choice); });
        if (named != names.end()) {
            index = static_cast<VstInt32>(named - names.begin());
        }
    }
    if (!index || *index < 0 || *index >= instance.numPrograms()) {
        std::vector<std::string> listed;
        for (std::size_t i = 0; i < names.size(); ++i) {
            listed.push_back(std::to_string(i) + " \"" + names[i] + "\"");
        }
        throw std::runtime_error("unknown program '" + choice + "'; choose an index or a name: " + joined(listed));
    }
    instance.setProgram(*index);
}

void applyParameter(PluginInstance& instance, const std::string& assignment) {
    const auto equals = assignment.find('=');
    if (equals == std::string::npos) {
        throw std::runtime_error("parameter setting '" + assignment + "' is not of the form NAME=VALUE");
    }
    const std::string name = trimmed(assignment.substr(0, equals));
    const std::string valueText = trimmed(assignment.substr(equals + 1));
    const VstInt32 index = findParameter(instance, name);
    const std::string shownName = trimmed(instance.parameterName(index));

    if (const std::optional<double> number = parseWhole<double>(valueText)) {
        if (!(*number >= 0.0 && *number <= 1.0)) {
            // Displayed numbers overlap the normalized range (Gain shows 0 to 100),
            // so "1.5" could mean either; a number is always the normalized value.
            throw std::runtime_error("value " + valueText + " for " + shownName +
                                     " is outside the range 0 to 1: a number is the parameter's normalized "
                                     "value (the Value column of `ombrelux info`), not the text it shows");
        }
        instance.setParameter(index, static_cast<float>(*number));
        return;
    }

    const DisplayScan scan = scanDisplayTexts(instance, index, valueText);
    if (scan.match) {
        instance.setParameter(index, *scan.match);
        return;
    }
    std::string message = "invalid value '" + valueText + "' for " + shownName +
                          "; give a number from 0 to 1 (the normalized value)";
    if (scan.texts.size() <= kMaxListedTexts) {
        message += " or one of: " + joined(scan.texts);
    }
    throw std::runtime_error(message);
}
