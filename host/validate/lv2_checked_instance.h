// An LV2 plug-in as the checks drive it, through lilv: the control ports are this
// object's memory, the audio ports are connected to the caller's buffers at every
// call (as hosts that move buffers do), and the longest call is announced as the
// block bound. Checks of what only LV2 has reach the instance and the port memory.
#pragma once

#include <lilv/lilv.h>

#include <memory>
#include <vector>

#include "host/formats/lv2/lv2_instance.h"
#include "host/formats/lv2/lv2_port_buffers.h"
#include "host/formats/lv2/lv2_ports.h"
#include "host/formats/lv2/lv2_presets.h"
#include "host/validate/checked_instance.h"

/// How much of the port memory is connected when the instance is made.
enum class Lv2Connection { ControlsNow, NothingYet };

class Lv2CheckedInstance : public CheckedInstance {
public:
    Lv2CheckedInstance(const LilvPlugin* plugin, float rate, int blockSize,
                       Lv2Connection connection = Lv2Connection::ControlsNow);

    int numInputs() const override { return static_cast<int>(audioInputs_.size()); }
    int numOutputs() const override { return static_cast<int>(audioOutputs_.size()); }
    int numParams() const override { return static_cast<int>(controls_.size()); }
    std::string parameterName(int index) const override { return control(index).control.name; }
    ParameterInfo parameterInfo(int index) const override { return control(index).control; }
    float parameter(int index) const override { return buffers_.value(control(index).index); }
    void setParameter(int index, float value) override { buffers_.value(control(index).index) = value; }
    std::string parameterDisplay(int index) const override;
    int numPrograms() const override { return static_cast<int>(presets_.size()); }
    std::string programName(int index) const override { return presets_.at(static_cast<size_t>(index)).label; }
    void setProgram(int index) override;
    std::optional<int> latency() const override;
    void switchOn() override { instance_->activate(); }
    void switchOff() override { instance_->deactivate(); }
    void process(float* const* inputs, float* const* outputs, int frames) override;
    bool worksInPlace() const override { return inPlace_; }
    bool changesDuringProcess() const override { return false; }

    Lv2Instance& instance() { return *instance_; }
    Lv2PortBuffers& buffers() { return buffers_; }
    /// Connects the control, CV and event ports to this object's memory.
    void connectPortMemory() { buffers_.connectAll(*instance_); }
    /// The port of a parameter.
    const Lv2PortInfo& control(int index) const { return ports_.ports.at(controls_.at(static_cast<size_t>(index))); }
    /// Connects every lv2:connectionOptional port to nothing, for good; returns how many.
    int disconnectOptionalPorts();
    /// Values a preset held for ports the plug-in does not have, by symbol, since made.
    const std::vector<std::string>& unknownPresetSymbols() const { return unknownSymbols_; }

private:
    Lv2PortList ports_;
    std::vector<uint32_t> controls_;
    std::vector<uint32_t> audioInputs_;
    std::vector<uint32_t> audioOutputs_;
    std::vector<Lv2PresetInfo> presets_;
    bool inPlace_ = true;
    bool ran_ = false;
    Lv2PortBuffers buffers_;
    std::unique_ptr<Lv2Instance> instance_;
    std::vector<std::string> unknownSymbols_;
    std::vector<bool> unconnected_;  // by port index
};
