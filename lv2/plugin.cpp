// The LV2 plug-in: the effect's core behind an LV2 descriptor. The library exports
// only `lv2_descriptor`. All state lives in the control ports, which hosts also use
// to apply presets, so no state extension is needed.
#include <lv2/core/lv2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>

#include "core/effect_core.h"
#include "lv2/port_values.h"
#include "lv2/ports.h"

namespace {

/// One instance: the core and the host's port buffers. Any port may still be
/// unconnected (null) when `run` comes; an unconnected control keeps its default.
struct Instance {
    EffectCore core;
    const float* audioIn[kNumInputs] = {};
    float* audioOut[kNumOutputs] = {};
    const float* control[kNumParams] = {};
    float* latency = nullptr;

    float defaultPortValue[kNumParams] = {};
    // The port values last applied, compared bit for bit so that even NaN counts
    // as applied. Before the first run nothing is applied yet: then all five go in.
    uint32_t appliedBits[kNumParams] = {};
    bool anyApplied = false;

    Instance() {
        // A fresh core reports what a fresh VST effect reports: the defaults.
        for (int32_t index = 0; index < kNumParams; ++index)
            defaultPortValue[index] = portFromNormalised(index, core.getParameter(index));
    }

    /// Hands changed control values to the core in the order a program applies
    /// them, the way the VST effect would receive them.
    void applyControls() {
        for (const ParameterIndex index : kProgramApplyOrder) {
            const float value = control[index] ? *control[index] : defaultPortValue[index];
            const uint32_t bits = std::bit_cast<uint32_t>(value);
            if (anyApplied && bits == appliedBits[index]) continue;
            appliedBits[index] = bits;
            core.setParameter(index, normalisedFromPort(index, value));
        }
        anyApplied = true;
    }
};

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    if (!(std::isfinite(rate) && rate > 0.0)) return nullptr;
    auto* instance = new (std::nothrow) Instance;
    if (!instance) return nullptr;
    if (!instance->core.isReady()) {
        delete instance;
        return nullptr;
    }
    instance->core.setSampleRate(static_cast<float>(rate));
    return instance;
}

/// Only remembers where the buffer is: hosts may connect at any time, even while
/// activating, and the buffer need not hold a value yet.
void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    OMBRELUX_ASSERT(handle);
    if (port >= kPortCount) return;
    auto& instance = *static_cast<Instance*>(handle);
    const PortInfo& info = kPorts[port];
    switch (info.kind) {
        case PortKind::AudioInput:
            instance.audioIn[info.channel] = static_cast<const float*>(data);
            break;
        case PortKind::AudioOutput:
            instance.audioOut[info.channel] = static_cast<float*>(data);
            break;
        case PortKind::Control:
            instance.control[info.parameter] = static_cast<const float*>(data);
            break;
        case PortKind::Latency:
            instance.latency = static_cast<float*>(data);
            break;
    }
}

/// Like the VST `resume`: a clean engine, parameters kept.
void activate(LV2_Handle handle) {
    static_cast<Instance*>(handle)->core.clear();
}

/// Input and output buffers may be the same memory, even the left input and the
/// right output: the engine reads the inputs of both channels before it writes
/// the outputs of the same frames.
void run(LV2_Handle handle, uint32_t frames) {
    OMBRELUX_ASSERT(handle);
    auto& instance = *static_cast<Instance*>(handle);
    instance.applyControls();
    if (instance.latency) *instance.latency = static_cast<float>(kInitialDelay);
    if (!instance.audioIn[0] || !instance.audioOut[0]) return;

    // The engine counts frames in 32 bits with a sign.
    constexpr uint32_t kLongestCall = 1u << 30;
    for (uint32_t done = 0; done < frames;) {
        const uint32_t count = std::min(frames - done, kLongestCall);
        const float* inRight = instance.audioIn[1] ? instance.audioIn[1] + done : nullptr;
        float* outRight = instance.audioOut[1] ? instance.audioOut[1] + done : nullptr;
        instance.core.render(instance.audioIn[0] + done, inRight, instance.audioOut[0] + done, outRight,
                             static_cast<int32_t>(count));
        done += count;
    }
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) {
    delete static_cast<Instance*>(handle);
}

const void* extensionData(const char*) {
    return nullptr;
}

const LV2_Descriptor kDescriptor = {
    kPluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData,
};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
