/*
 * Drives an LV2 plug-in with parameters numbered over its control inputs and channels over its
 * audio ports, each list mapping to port indices. Parameter values live in `buffers_`, where the
 * plug-in reads them, while audio ports are pointed at the caller's buffers on every `process`
 * call. With `NothingYet`, the check must call `connectPortMemory` itself before running.
 */
#include "host/validate/lv2_checked_instance.h"

#include <lv2/core/lv2.h>

#include "host/formats/lv2/lv2_world.h"
#include "host/validate/report_text.h"

// Members are initialised in the order they are declared: `buffers_` is built from `ports_`, so it
// must come later. `instance_` follows `buffers_` and is therefore destroyed first, while the
// memory its ports point to still exists.
Lv2CheckedInstance::Lv2CheckedInstance(const LilvPlugin* plugin, float rate, int blockSize, Lv2Connection connection)
    : ports_(readLv2Ports(plugin)),
      presets_(readLv2Presets(plugin)),
      inPlace_(!lilv_plugin_has_feature(plugin, Lv2World::get().uri(LV2_CORE__inPlaceBroken))),
      buffers_(ports_.ports, kLongestBlock),
      instance_(std::make_unique<Lv2Instance>(plugin, rate, blockSize, kLongestBlock)) {
    // With port 0 for audio and ports 1 and 2 as control inputs, parameters 0 and 1 are ports 1
    // and 2.
    for (const Lv2PortInfo& port : ports_.ports) {
        if (port.kind == Lv2PortKind::ControlInput) controls_.push_back(port.index);
        if (port.kind == Lv2PortKind::AudioInput) audioInputs_.push_back(port.index);
        if (port.kind == Lv2PortKind::AudioOutput) audioOutputs_.push_back(port.index);
    }
    unconnected_.assign(ports_.ports.size(), false);
    if (connection == Lv2Connection::ControlsNow) connectPortMemory();
}

int Lv2CheckedInstance::disconnectOptionalPorts() {
    int count = 0;
    for (const Lv2PortInfo& port : ports_.ports) {
        if (!port.optional) continue;
        instance_->connect(port.index, nullptr);
        // Without this mark `process` would connect an optional audio port again.
        unconnected_[port.index] = true;
        ++count;
    }
    return count;
}

std::string Lv2CheckedInstance::parameterDisplay(int index) const {
    const ParameterInfo& info = control(index).control;
    const float value = parameter(index);
    for (const ScalePoint& point : info.scalePoints) {
        // Only an exact match shows a label: with points at 0 and 1, a value of 0.5 is shown as a
        // number.
        if (point.value == value) return point.label;
    }
    return shortNumber(value);
}

void Lv2CheckedInstance::setProgram(int index) {
    // Captures nothing, so the object comes in through `self`. Symbols that match no control input
    // are kept, and add up over several calls.
    const auto setBySymbol = [](const char* symbol, float value, void* self) {
        auto& instance = *static_cast<Lv2CheckedInstance*>(self);
        for (uint32_t port : instance.controls_) {
            if (instance.ports_.ports[port].control.symbol == symbol) {
                instance.buffers_.value(port) = value;
                return;
            }
        }
        instance.unknownSymbols_.emplace_back(symbol);
    };
    applyLv2Preset(presets_.at(static_cast<size_t>(index)), *instance_, setBySymbol, this);
}

std::optional<int> Lv2CheckedInstance::latency() const {
    if (ports_.latencyPort < 0) return 0;
    // The port's value means nothing until the plug-in has run once; without such a port the
    // answer is 0 from the start.
    if (!ran_) return std::nullopt;
    return lv2LatencyFrames(buffers_.value(static_cast<uint32_t>(ports_.latencyPort)));
}

void Lv2CheckedInstance::process(float* const* inputs, float* const* outputs, int frames) {
    for (size_t channel = 0; channel < audioInputs_.size(); ++channel) {
        // A port left unconnected still uses up its channel number, so the other channels keep
        // their buffers.
        if (!unconnected_[audioInputs_[channel]]) instance_->connect(audioInputs_[channel], inputs[channel]);
    }
    for (size_t channel = 0; channel < audioOutputs_.size(); ++channel) {
        if (!unconnected_[audioOutputs_[channel]]) instance_->connect(audioOutputs_[channel], outputs[channel]);
    }
    buffers_.resetEvents();
    instance_->run(static_cast<uint32_t>(frames));
    ran_ = true;
}
