/*
 * Builds the validators that check command-line values, and converts a timeout in seconds to
 * milliseconds. A validator returns an empty string to accept a value, otherwise the message that
 * says why not. The lambdas hold their lists and messages by value, because they outlive the
 * function that made them.
 */
#include "host/common/option_checks.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

std::string lowerCase(std::string text) {
    // Taking unsigned char keeps bytes above 127 from reaching tolower as negative values, which
    // would be undefined behaviour.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

CLI::Validator timeoutSeconds() {
    const std::string range = "must be a number of seconds from " + secondsText(kMinTimeoutSeconds) + " to " +
                              secondsText(kMaxTimeoutSeconds);
    return CLI::Validator(
        [range](std::string& text) -> std::string {
            char* end = nullptr;
            // strtod sets errno on overflow but does not clear it on success, so an older error
            // would reject a good number.
            errno = 0;
            const double seconds = std::strtod(text.c_str(), &end);
            // NaN fails both comparisons; so does whatever strtod could not read.
            const bool whole = !text.empty() && end == text.c_str() + text.size() && errno == 0;
            if (whole && seconds >= kMinTimeoutSeconds && seconds <= kMaxTimeoutSeconds) {
                return "";
            }
            return range + ", not '" + text + "'";
        },
        "SECONDS");
}

std::chrono::milliseconds timeoutDuration(double seconds) {
    // Clamped here as well, so a value that did not pass the validator still ends up within the
    // limits; inside them, 2.5 gives 2500 ms.
    const double checked = std::clamp(seconds, kMinTimeoutSeconds, kMaxTimeoutSeconds);
    return std::chrono::milliseconds(std::llround(checked * 1000.0));
}

CLI::Validator oneOf(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) {
        list += (list.empty() ? "" : ", ") + name;
    }
    return CLI::Validator(
        [names, list](std::string& text) -> std::string {
            const std::string wanted = lowerCase(text);
            for (const auto& name : names) {
                if (lowerCase(name) == wanted) {
                    // Replaces the typed text with the listed spelling: with "vst" in the list,
                    // "VST" comes out as "vst".
                    text = name;
                    return "";
                }
            }
            return "must be one of: " + list + " (not '" + text + "')";
        },
        "{" + list + "}");
}

CLI::Validator formatName() {
    return oneOf({"vst", "lv2"});
}

CLI::Validator nonEmpty(const std::string& expected) {
    return CLI::Validator(
        [expected](std::string& text) -> std::string {
            return text.find_first_not_of(" \t") == std::string::npos ? "is empty; " + expected : "";
        },
        "");
}

CLI::Validator nameEqualsValue() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // The first '=' divides name from value, so "a=b=c" has the value "b=c". In " =x" the
            // first non-blank character is the '=' itself, which makes the name blank.
            const auto equals = text.find('=');
            const bool blankName = equals == std::string::npos ||
                                   text.find_first_not_of(" \t") >= equals;
            const bool blankValue = equals == std::string::npos ||
                                    text.find_first_not_of(" \t", equals + 1) == std::string::npos;
            if (!blankName && !blankValue) return "";
            return "'" + text + "' is not of the form NAME=VALUE (" +
                   (equals == std::string::npos ? "no '='" : blankName ? "no name" : "no value") + ")";
        },
        "NAME=VALUE");
}
