/*
 * Holds what a plug-in reports about itself against fixed ceilings and throws std::runtime_error
 * beyond them. The four counts go through checkCount. A delay goes through delayFault, which
 * returns its reason as text so that a caller can judge without an exception; checkPluginDelay
 * turns that text into a throw.
 */
#include "host/formats/plugin_limits.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "host/common/quoted.h"

namespace {

// Multichannel plug-ins stop at a few dozen channels (third-order ambisonics: 16,
// large speaker layouts: 64).
constexpr int kMaxChannels = 1024;
// Big modular plug-ins expose a few thousand automatable parameters.
constexpr int kMaxParameters = 100000;
constexpr int kMaxPrograms = 100000;
// Linear-phase processors look ahead a second or two.
constexpr double kMaxDelaySeconds = 60.0;

// An LV2 location is a URI and goes in angle brackets; a VST 2.4 location is a file and is quoted
// as a path.
std::string nameOf(const PluginDescription& description) {
    return description.format == PluginFormat::Lv2 ? "<" + description.location + ">"
                                                    : quoted(std::filesystem::path(description.location));
}

void checkCount(const PluginDescription& description, int count, int limit, const char* what) {
    // The limit itself is allowed: 1024 channels pass, 1025 do not.
    if (count < 0 || count > limit) {
        throw std::runtime_error("the plug-in " + nameOf(description) + " reports " + std::to_string(count) + " " +
                                 what + "; refusing to go on with more than " + std::to_string(limit) +
                                 " or fewer than 0");
    }
}

// Whole frames as integers however large, the rest as printf's %g sees them.
std::string delayText(double delay) {
    if (std::isnan(delay)) return "NaN";
    if (std::isinf(delay)) return delay > 0.0 ? "infinity" : "-infinity";
    char text[48];
    // %g keeps six significant digits and would show 2880001 as 2.88e+06, hiding by how much a
    // limit was missed. Below 1e18 the full number has at most 18 digits and a sign, which fits
    // the buffer.
    if (delay == std::trunc(delay) && std::fabs(delay) < 1e18) {
        std::snprintf(text, sizeof text, "%.0f", delay);
    } else {
        std::snprintf(text, sizeof text, "%g", delay);
    }
    return text;
}

}  // namespace

void checkPluginCounts(const Plugin& plugin) {
    const PluginDescription description = plugin.description();
    checkCount(description, description.audioInputs, kMaxChannels, "inputs");
    checkCount(description, description.audioOutputs, kMaxChannels, "outputs");
    checkCount(description, plugin.parameterCount(), kMaxParameters, "parameters");
    checkCount(description, plugin.programCount(), kMaxPrograms, "programs");
}

std::string delayFault(double delay, double sampleRate) {
    const double limit = kMaxDelaySeconds * sampleRate;
    const std::string stated = "a delay of " + delayText(delay) + " frames";
    // Must be asked by itself: comparisons with NaN are false, so it would slip through both tests
    // below.
    if (std::isnan(delay)) {
        return stated + " is not a number";
    }
    if (delay < 0.0) {
        return stated + " is below 0";
    }
    // At 48000 Hz the limit is 60 * 48000 = 2880000 frames: exactly that many pass, one more does
    // not. Positive infinity is caught here too.
    if (delay > limit) {
        return stated + " is longer than " + std::to_string(static_cast<long long>(kMaxDelaySeconds)) + " s (" +
               std::to_string(static_cast<long long>(limit)) + " frames at " +
               std::to_string(static_cast<long long>(sampleRate)) + " Hz)";
    }
    return {};
}

void checkPluginDelay(const Plugin& plugin, double delay) {
    const std::string fault = delayFault(delay, plugin.sampleRate());
    if (!fault.empty()) {
        throw std::runtime_error("the plug-in " + nameOf(plugin.description()) + " reports " + fault +
                                 "; refusing to go on");
    }
}
