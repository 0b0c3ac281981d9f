#include "host/formats/plugin_limits.h"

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

std::string nameOf(const PluginDescription& description) {
    return description.format == PluginFormat::Lv2 ? "<" + description.location + ">"
                                                    : quoted(std::filesystem::path(description.location));
}

void checkCount(const PluginDescription& description, int count, int limit, const char* what) {
    if (count < 0 || count > limit) {
        throw std::runtime_error("the plug-in " + nameOf(description) + " reports " + std::to_string(count) + " " +
                                 what + "; refusing to go on with more than " + std::to_string(limit) +
                                 " or fewer than 0");
    }
}

}  // namespace

void checkPluginCounts(const Plugin& plugin) {
    const PluginDescription description = plugin.description();
    checkCount(description, description.audioInputs, kMaxChannels, "inputs");
    checkCount(description, description.audioOutputs, kMaxChannels, "outputs");
    checkCount(description, plugin.parameterCount(), kMaxParameters, "parameters");
    checkCount(description, plugin.programCount(), kMaxPrograms, "programs");
}

void checkPluginDelay(const Plugin& plugin, int delay) {
    const double limit = kMaxDelaySeconds * plugin.sampleRate();
    if (delay < 0 || static_cast<double>(delay) > limit) {
        throw std::runtime_error("the plug-in " + nameOf(plugin.description()) + " reports a delay of " +
                                 std::to_string(delay) + " frames; refusing a delay below 0 or above " +
                                 std::to_string(static_cast<long long>(kMaxDelaySeconds)) + " s (" +
                                 std::to_string(static_cast<long long>(limit)) + " frames)");
    }
}
