/*
 * Compares the figures a plug-in reports about itself with fixed ceilings and throws a
 * std::runtime_error that names the plug-in and the figure when one is out of range. Counts have
 * absolute limits, while the delay limit is a time and so grows with the instance's sample rate.
 */
#include "host/plugin_limits.h"

#include <stdexcept>
#include <string>

#include "host/quoted.h"

namespace {

// Multichannel plug-ins stop at a few dozen channels (third-order ambisonics: 16,
// large speaker layouts: 64).
constexpr VstInt32 kMaxChannels = 1024;
// Big modular plug-ins expose a few thousand automatable parameters.
constexpr VstInt32 kMaxParameters = 100000;
constexpr VstInt32 kMaxPrograms = 100000;
// Linear-phase processors look ahead a second or two.
constexpr double kMaxDelaySeconds = 60.0;

void checkCount(const PluginInstance& instance, VstInt32 count, VstInt32 limit, const char* what) {
    // The limit itself is accepted: 1024 inputs pass, 1025 and -1 do not.
    if (count < 0 || count > limit) {
        throw std::runtime_error("the plug-in " + quoted(instance.path()) + " reports " + std::to_string(count) +
                                 " " + what + "; refusing to go on with more than " + std::to_string(limit) +
                                 " or fewer than 0");
    }
}

}  // namespace

void checkPluginCounts(const PluginInstance& instance) {
    // Stops at the first bad count, so the message names one figure even if several are out of
    // range.
    checkCount(instance, instance.numInputs(), kMaxChannels, "inputs");
    checkCount(instance, instance.numOutputs(), kMaxChannels, "outputs");
    checkCount(instance, instance.numParams(), kMaxParameters, "parameters");
    checkCount(instance, instance.numPrograms(), kMaxPrograms, "programs");
}

void checkPluginDelay(const PluginInstance& instance, VstInt32 delay) {
    // At 48000 Hz this is 60 * 48000 = 2880000 frames. At a sample rate of 0 the limit is 0, and a
    // delay of 0 is all that passes.
    const double limit = kMaxDelaySeconds * static_cast<double>(instance.sampleRate());
    if (delay < 0 || static_cast<double>(delay) > limit) {
        throw std::runtime_error("the plug-in " + quoted(instance.path()) + " reports a delay of " +
                                 std::to_string(delay) + " frames; refusing a delay below 0 or above " +
                                 std::to_string(static_cast<long long>(kMaxDelaySeconds)) + " s (" +
                                 std::to_string(static_cast<long long>(limit)) + " frames)");
    }
}
