/*
 * Opens VST effects for the checks and answers their parameter questions from the effect itself;
 * starting one is opening it with the setup applied, then resuming it.
 */
#include "host/validate/vst_checked_instance.h"

#include "host/validate/text_probe.h"

ParameterInfo VstCheckedInstance::parameterInfo(int index) const {
    ParameterInfo info;
    // VST 2.4 parameters carry no symbol, so the decimal index serves as one: index 3 gives "3".
    info.symbol = std::to_string(index);
    info.name = effect_->parameterName(index);
    return info;
}

std::string VstCheckedInstance::parameterDisplay(int index) const {
    // Into a buffer far larger than the convention, as careful hosts ask.
    return probeText(*effect_, effGetParamDisplay, index).text;
}

std::unique_ptr<PluginInstance> openVstInstance(const CheckContext& context, const InstanceSetup& setup) {
    auto instance = std::make_unique<PluginInstance>(context.library);
    instance->setSampleRate(setup.rate);
    instance->setBlockSize(setup.blockSize);
    // Without a program in the setup, setProgram is not called at all.
    if (setup.program) instance->setProgram(*setup.program);
    return instance;
}

std::unique_ptr<PluginInstance> startVstInstance(const CheckContext& context, const InstanceSetup& setup) {
    auto instance = openVstInstance(context, setup);
    instance->resume();
    return instance;
}
