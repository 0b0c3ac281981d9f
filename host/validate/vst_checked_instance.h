// A VST 2.4 effect as the checks drive it, through our loader. Checks that ask
// what only VST 2.4 has reach the effect itself.
#pragma once

#include <memory>

#include "host/formats/vst2/plugin_instance.h"
#include "host/validate/checked_instance.h"

class VstCheckedInstance : public CheckedInstance {
public:
    explicit VstCheckedInstance(std::unique_ptr<PluginInstance> effect) : effect_(std::move(effect)) {}

    int numInputs() const override { return effect_->numInputs(); }
    int numOutputs() const override { return effect_->numOutputs(); }
    int numParams() const override { return effect_->numParams(); }
    std::string parameterName(int index) const override { return effect_->parameterName(index); }
    ParameterInfo parameterInfo(int index) const override;
    float parameter(int index) const override { return effect_->parameter(index); }
    void setParameter(int index, float value) override { effect_->setParameter(index, value); }
    std::string parameterDisplay(int index) const override;
    int numPrograms() const override { return effect_->numPrograms(); }
    std::string programName(int index) const override { return effect_->programName(index); }
    void setProgram(int index) override { effect_->setProgram(index); }
    std::optional<int> latency() const override { return effect_->initialDelay(); }
    void switchOn() override { effect_->resume(); }
    void switchOff() override { effect_->suspend(); }
    void process(float* const* inputs, float* const* outputs, int frames) override {
        effect_->processReplacing(const_cast<float**>(inputs), const_cast<float**>(outputs), frames);
    }
    bool changesDuringProcess() const override { return true; }

    PluginInstance& effect() { return *effect_; }

private:
    std::unique_ptr<PluginInstance> effect_;
};

/// A new effect with rate, block size and program set, not switched on.
std::unique_ptr<PluginInstance> openVstInstance(const CheckContext& context, const InstanceSetup& setup = {});
/// The same, switched on: for checks of what only VST 2.4 has.
std::unique_ptr<PluginInstance> startVstInstance(const CheckContext& context, const InstanceSetup& setup = {});
