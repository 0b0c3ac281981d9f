/*
 * Makes instances of the plug-in under test and brings them to the state a check starts from.
 * `openInstance` picks the format and offers the note phrase, and `startInstance` adds the
 * activation. The openers for a single format return their own class and feed no notes.
 */
#include "host/validate/instance/open_instance.h"

#include <algorithm>
#include <cmath>

#include "host/validate/instance/note_phrase.h"

namespace {

// A setup with `blockSize` 1024 and `longestBlock` left at 512 gives 1024, so the bound is not
// below the usual length.
int longestCall(const InstanceSetup& setup) { return std::max(setup.longestBlock, setup.blockSize); }

std::unique_ptr<Vst2Plugin> openVst2Instance(const CheckContext& context, const InstanceSetup& setup) {
    auto plugin = std::make_unique<Vst2Plugin>(context.library);
    plugin->prepare(setup.rate, longestCall(setup), setup.blockSize);
    if (setup.program) plugin->selectProgram(*setup.program);
    return plugin;
}

}  // namespace

std::unique_ptr<Lv2Plugin> openLv2Instance(const CheckContext& context, const InstanceSetup& setup,
                                           Lv2Connection connection) {
    // Rate and block lengths go to the constructor here, where VST 2.4 gets them through
    // `prepare`.
    auto plugin = std::make_unique<Lv2Plugin>(context.lv2, setup.rate, longestCall(setup), setup.blockSize,
                                              connection);
    if (setup.program) plugin->selectProgram(*setup.program);
    return plugin;
}

std::unique_ptr<Plugin> openInstance(const CheckContext& context, const InstanceSetup& setup) {
    std::unique_ptr<Plugin> plugin;
    if (context.format == PluginFormat::Vst2) {
        plugin = openVst2Instance(context, setup);
    } else {
        plugin = openLv2Instance(context, setup);
    }
    feedNotes(context, *plugin);
    return plugin;
}

std::unique_ptr<Plugin> startInstance(const CheckContext& context, const InstanceSetup& setup) {
    auto plugin = openInstance(context, setup);
    plugin->activate();
    return plugin;
}

std::unique_ptr<Vst2Plugin> startVst2Instance(const CheckContext& context, const InstanceSetup& setup) {
    auto plugin = openVst2Instance(context, setup);
    plugin->activate();
    return plugin;
}

void setParameterFraction(Plugin& plugin, int index, float fraction) {
    const ParameterInfo info = plugin.parameterInfo(index);
    // A range of -12 to 12 with fraction 0.25 gives -6.
    float value = info.minimum + fraction * (info.maximum - info.minimum);
    // Rounding comes after scaling: halfway through 0 to 3 is 1.5, which is set as 2.
    if (info.integer || info.enumeration) value = std::round(value);
    plugin.setParameter(index, value);
}

std::optional<int> reportedLatency(const Plugin& plugin) {
    if (!plugin.latencyKnown()) return std::nullopt;
    return plugin.latency();
}
