/*
 * Opens plug-in instances for the checks in whichever format the context names, and sets
 * parameters by their position in the range, independent of format.
 */
#include "host/validate/checked_instance.h"

#include <cmath>

#include "host/validate/lv2_checked_instance.h"
#include "host/validate/vst_checked_instance.h"

// A range of 20 to 120 at 0.25 gives 45. Stepped parameters are rounded to a whole value: 0 to 3
// at 0.5 gives 1.5, set as 2.
void CheckedInstance::setParameterFraction(int index, float fraction) {
    const ParameterInfo info = parameterInfo(index);
    float value = info.minimum + fraction * (info.maximum - info.minimum);
    if (info.integer || info.enumeration) value = std::round(value);
    setParameter(index, value);
}

std::unique_ptr<CheckedInstance> openInstance(const CheckContext& context, const InstanceSetup& setup) {
    if (context.format == PluginFormat::Vst2) {
        return std::make_unique<VstCheckedInstance>(openVstInstance(context, setup));
    }
    auto instance = std::make_unique<Lv2CheckedInstance>(context.lv2, setup.rate, setup.blockSize);
    // Without a program, the instance keeps its own start settings.
    if (setup.program) instance->setProgram(*setup.program);
    return instance;
}

std::unique_ptr<CheckedInstance> startInstance(const CheckContext& context, const InstanceSetup& setup) {
    auto instance = openInstance(context, setup);
    instance->switchOn();
    return instance;
}
