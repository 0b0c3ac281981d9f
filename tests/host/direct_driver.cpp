/*
 * Loads a plug-in with dlopen, gets its effect record from VSTPluginMain and takes it through one
 * fixed sequence of calls, collecting the outputs in full-length buffers. The program is selected
 * before the parameters are set, since a program change may replace their values. The block size
 * must be positive, because both processing loops advance by it.
 */
#include "direct_driver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

VstIntPtr VSTCALLBACK minimalHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

}  // namespace

DirectResult driveDirectly(const std::filesystem::path& plugin, std::vector<std::vector<float>> inputs,
                           const DirectSettings& settings) {
    DirectResult result;
    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        ADD_FAILURE() << dlerror();
        return result;
    }
    const auto entry = reinterpret_cast<VstPluginMainProc>(dlsym(library, "VSTPluginMain"));
    AEffect* effect = entry != nullptr ? entry(minimalHost) : nullptr;
    // The null test comes first, so numInputs is read only from a record that exists. A wrong
    // channel count ends the run here, before processReplacing could read past the pointer array.
    if (effect == nullptr || static_cast<std::size_t>(effect->numInputs) != inputs.size()) {
        ADD_FAILURE() << "no effect with " << inputs.size() << " inputs from " << plugin;
        dlclose(library);
        return result;
    }
    const auto dispatch = [effect](VstInt32 opcode, VstIntPtr value = 0, float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, 0, value, nullptr, opt);
    };
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, settings.sampleRate);
    dispatch(effSetBlockSize, settings.blockSize);
    dispatch(effSetProgram, settings.program ? *settings.program : dispatch(effGetProgram));
    for (const auto& [index, value] : settings.parameters) {
        effect->setParameter(effect, index, value);
    }
    dispatch(effMainsChanged, 1);

    const std::size_t length = inputs.empty() ? 0 : inputs[0].size();
    result.outputs.assign(static_cast<std::size_t>(effect->numOutputs), std::vector<float>(length));
    std::vector<float*> in(inputs.size());
    std::vector<float*> out(result.outputs.size());
    // Silence goes through scratch buffers that are reused for each block, so nothing of it
    // reaches the result. With 1000 frames and a block size of 512, the calls take 512 and then
    // 488 frames.
    if (settings.settleFrames > 0) {
        const auto block = static_cast<std::size_t>(settings.blockSize);
        std::vector<std::vector<float>> silentIn(inputs.size(), std::vector<float>(block));
        std::vector<std::vector<float>> scratchOut(out.size(), std::vector<float>(block));
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = silentIn[i].data();
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = scratchOut[i].data();
        for (int64_t done = 0; done < settings.settleFrames; done += settings.blockSize) {
            const auto frames = static_cast<VstInt32>(std::min<int64_t>(settings.blockSize, settings.settleFrames - done));
            effect->processReplacing(effect, in.data(), out.data(), frames);
        }
        dispatch(effMainsChanged, 0);
        dispatch(effMainsChanged, 1);
    }
    // Read once the effect is switched on with its final settings, as the delay may depend on
    // them.
    result.initialDelay = effect->initialDelay;
    for (std::size_t start = 0; start < length; start += static_cast<std::size_t>(settings.blockSize)) {
        const std::size_t frames = std::min<std::size_t>(static_cast<std::size_t>(settings.blockSize), length - start);
        for (std::size_t i = 0; i < in.size(); ++i) {
            in[i] = inputs[i].data() + start;
        }
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = result.outputs[i].data() + start;
        }
        effect->processReplacing(effect, in.data(), out.data(), static_cast<VstInt32>(frames));
    }
    dispatch(effMainsChanged, 0);
    dispatch(effClose);
    // The effect's code lives in the library, so unloading has to wait until effClose has
    // returned.
    dlclose(library);
    return result;
}
