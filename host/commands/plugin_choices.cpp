/*
 * Turns the text a user typed into calls on a plug-in: chooseProgram selects a program,
 * chooseParameter sets one parameter. Both try a number first and fall back to comparing texts
 * without regard to case. Where a parameter has no scale points, its texts are discovered by
 * moving the live parameter through its range and reading the display, after which the old value
 * is put back. A choice that cannot be resolved ends in a std::runtime_error that tells the user
 * what would have been accepted.
 */
#include "host/commands/plugin_choices.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/commands/choice_text.h"
#include "host/common/child_process.h"

namespace {

// A switch without scale points is found by stepping through its range and
// reading what it displays. A thousand steps catch every position a plug-in offers.
constexpr int kDisplayScanSteps = 1000;
// A parameter that shows more distinct texts than this is continuous; its texts
// (numbers) are not worth listing as choices.
constexpr std::size_t kMaxListedTexts = 16;

std::string numberText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// The first match in index order wins, so a later parameter with the same name can be reached only
// by a symbol of its own. The names gathered along the way serve the error message.
int findParameter(const Plugin& plugin, const std::string& name) {
    std::vector<std::string> names;
    for (int index = 0; index < plugin.parameterCount(); ++index) {
        const ParameterInfo info = plugin.parameterInfo(index);
        const std::string candidate = trimmed(info.name);
        if (sameIgnoringCase(candidate, name) || sameIgnoringCase(info.symbol, name)) {
            return index;
        }
        names.push_back(candidate);
    }
    throw std::runtime_error("unknown parameter '" + name + "'; the plug-in has: " + joined(names));
}

struct TextMatch {
    std::optional<float> value;
    std::vector<std::string> texts;  // distinct texts in the order of the range
};

/// The scale point labelled `wanted`, or, for a parameter without scale points,
/// the first value whose display text is `wanted`; leaves the parameter as it was.
TextMatch matchText(Plugin& plugin, int index, const ParameterInfo& info, const std::string& wanted) {
    TextMatch match;
    if (!info.scalePoints.empty()) {
        for (const ScalePoint& point : info.scalePoints) {
            if (sameIgnoringCase(trimmed(point.label), wanted)) {
                // Returning here leaves texts incomplete, which is fine because the caller reads
                // them only when no value was found.
                match.value = point.value;
                return match;
            }
            match.texts.push_back(point.label);
        }
        return match;
    }
    // The scan overwrites the parameter in the running plug-in, so its value is kept for restoring
    // at the end.
    const float original = plugin.parameter(index);
    // Runs from 0 to 1000 inclusive, 1001 values, so that both ends of the range are tried. In a
    // range of 0 to 1, step 250 tries 0.25. A match ends the loop through its condition.
    for (int step = 0; step <= kDisplayScanSteps && !match.value; ++step) {
        const double fraction = static_cast<double>(step) / kDisplayScanSteps;
        const auto value = static_cast<float>(info.minimum + fraction * (info.maximum - info.minimum));
        plugin.setParameter(index, value);
        const std::string text = trimmed(plugin.parameterDisplay(index));
        // Marks the end of this round of short calls, so the time limit applies to a round and not
        // to the whole scan.
        callReturned();
        if (sameIgnoringCase(text, wanted)) {
            match.value = value;
        } else if (std::find(match.texts.begin(), match.texts.end(), text) == match.texts.end()) {
            // Keeps the texts distinct: a two-position switch yields two entries, not a thousand.
            match.texts.push_back(text);
        }
    }
    // Restores the old value after a match as well; applying the match is left to the caller.
    plugin.setParameter(index, original);
    return match;
}

}  // namespace

void chooseProgram(Plugin& plugin, const std::string& choice) {
    std::vector<std::string> names;
    for (int index = 0; index < plugin.programCount(); ++index) {
        names.push_back(plugin.programName(index));
    }
    if (names.empty()) {
        throw std::runtime_error("cannot select program '" + choice + "': the plug-in has none");
    }
    // A choice that parses as a number is always an index. With four programs, "7" is rejected
    // even if one of them is named 7.
    std::optional<int> index = parseWhole<int>(choice);
    if (!index) {
        const auto named = std::find_if(names.begin(), names.end(),
                                        [&](const std::string& name) { return sameIgnoringCase(name, choice); });
        if (named != names.end()) {
            index = static_cast<int>(named - names.begin());
        }
    }
    // Covers three cases: no name matched, a negative index, and an index past the end. With four
    // programs, 0 to 3 pass.
    if (!index || *index < 0 || *index >= static_cast<int>(names.size())) {
        std::vector<std::string> listed;
        for (std::size_t i = 0; i < names.size(); ++i) {
            listed.push_back(std::to_string(i) + " \"" + names[i] + "\"");
        }
        throw std::runtime_error("unknown program '" + choice + "'; choose an index or a name: " + joined(listed));
    }
    plugin.selectProgram(*index);
}

// Works in stages: split the assignment, find the parameter, reject an unusable range, then try
// the value as a number and last as a text. The plug-in's value is changed for good only once the
// input has been accepted.
void chooseParameter(Plugin& plugin, const std::string& assignment) {
    // Splits at the first equals sign, so "Mode=a=b" gives the name "Mode" and the value "a=b".
    const auto equals = assignment.find('=');
    if (equals == std::string::npos) {
        throw std::runtime_error("parameter setting '" + assignment + "' is not of the form NAME=VALUE");
    }
    const std::string name = trimmed(assignment.substr(0, equals));
    const std::string valueText = trimmed(assignment.substr(equals + 1));
    if (name.empty() || valueText.empty()) {
        throw std::runtime_error("parameter setting '" + assignment + "' has no " + (name.empty() ? "name" : "value") +
                                 "; the form is NAME=VALUE");
    }
    const int index = findParameter(plugin, name);
    const ParameterInfo info = plugin.parameterInfo(index);
    const std::string shownName = trimmed(info.name);
    // An undeclared range counts as usable here, because its bounds are not compared with
    // anything. Equal bounds are allowed and leave a single valid number.
    const bool usableRange = !info.rangeDeclared || info.minimum <= info.maximum;
    const std::string range = !info.rangeDeclared ? "any finite number (its range is undeclared)"
                                                  : numberText(info.minimum) + " to " + numberText(info.maximum);

    if (!usableRange) {
        throw std::runtime_error(shownName + " has no usable range: the plug-in declares its minimum " +
                                 numberText(info.minimum) + " above its maximum " + numberText(info.maximum) +
                                 "; no value can be checked against it");
    }
    // A number takes precedence over texts: if a scale point is labelled "2" but has the value 5,
    // then "2" means the value 2.
    if (const std::optional<double> number = parseWhole<double>(valueText)) {
        if (!info.rangeDeclared) {
            // Checked after narrowing to float, the type the plug-in receives: 1e39 is finite as a
            // double but not as a float.
            if (!std::isfinite(static_cast<float>(*number))) {
                throw std::runtime_error("value " + valueText + " for " + shownName +
                                         " is not a finite number; its range is undeclared, so any finite number goes");
            }
            plugin.setParameter(index, static_cast<float>(*number));
            return;
        }
        // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
        // rejected too.
        if (!(*number >= info.minimum && *number <= info.maximum)) {
            // A VST 2.4 parameter's texts may show numbers that overlap its 0 to 1
            // (Gain shows 0 to 100), so "1.5" could mean either; a number is always
            // the value itself.
            const bool normalized = plugin.description().format == PluginFormat::Vst2;
            throw std::runtime_error("value " + valueText + " for " + shownName + " is outside its range " + range +
                                     (normalized ? ": a number is the parameter's normalized value (the Value "
                                                   "column of `ombrelux info`), not the text it shows"
                                                 : ""));
        }
        plugin.setParameter(index, static_cast<float>(*number));
        return;
    }
    const TextMatch match = matchText(plugin, index, info, valueText);
    if (match.value) {
        plugin.setParameter(index, *match.value);
        return;
    }
    std::string message = "invalid value '" + valueText + "' for " + shownName + "; give " + (info.rangeDeclared ? "a number from " + range : range);
    // Seventeen or more distinct texts suggest a continuous control, so the message then gives
    // just the numeric range.
    if (match.texts.size() <= kMaxListedTexts) {
        message += " or one of: " + joined(match.texts);
    }
    throw std::runtime_error(message);
}
