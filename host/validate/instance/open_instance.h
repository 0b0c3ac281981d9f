// The plug-in under test as the checks make it: at a rate with a block length
// announced and a program chosen, through the one `Plugin` interface, and fed
// audio on the checks' own buffers. Checks of what only one format has make that
// format's plug-in here too.
#pragma once

#include <memory>
#include <optional>

#include "host/formats/lv2/lv2_plugin.h"
#include "host/formats/plugin.h"
#include "host/formats/vst2/vst2_plugin.h"
#include "host/validate/instance/check_context.h"

constexpr float kReferenceRate = 44100.0f;
/// The usual length of a call unless a check needs another.
constexpr int kAnnouncedBlockSize = 512;
/// The longest call any check makes (rates and blocks).
constexpr int kLongestBlock = 4096;

struct InstanceSetup {
    float rate = kReferenceRate;
    /// The usual length of a call: LV2's nominal block length.
    int blockSize = kAnnouncedBlockSize;
    /// Selected before switching on; none keeps the plug-in's own start settings.
    std::optional<int> program;
    /// The longest call the check makes on the instance (at least `blockSize`),
    /// promised to the plug-in as the bound of every call: VST 2.4's block size,
    /// LV2's maxBlockLength. Plug-ins size their buffers from it, so a call beyond
    /// it would be the host's fault; the rig refuses to make one.
    int longestBlock = kAnnouncedBlockSize;
};

/// A new instance with rate, block length and program set, not switched on.
std::unique_ptr<Plugin> openInstance(const CheckContext& context, const InstanceSetup& setup = {});
/// The same, switched on.
std::unique_ptr<Plugin> startInstance(const CheckContext& context, const InstanceSetup& setup = {});

/// For checks of what only VST 2.4 has: the same, switched on.
std::unique_ptr<Vst2Plugin> startVst2Instance(const CheckContext& context, const InstanceSetup& setup = {});
/// For checks of what only LV2 has: a new instance, not switched on, its ports
/// connected now or left for the check to connect.
std::unique_ptr<Lv2Plugin> openLv2Instance(const CheckContext& context, const InstanceSetup& setup = {},
                                           Lv2Connection connection = Lv2Connection::PortsNow);

/// `fraction` 0 to 1 of the way through the parameter's range.
void setParameterFraction(Plugin& plugin, int index, float fraction);

/// The delay reported now; none while the plug-in has not told it yet.
std::optional<int> reportedLatency(const Plugin& plugin);
