// One effect started from a plug-in binary, driven the way a sequencer drives it:
// open, sample rate and block size, program and parameters, switch on, process in
// blocks, switch off, close. Also answers the plug-in's requests to the host.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "host/formats/vst2/vst2_library.h"
#include "vst/aeffect.h"

struct Vst2Identity {
    std::string effectName;
    std::string vendor;
    std::string product;
    VstInt32 vendorVersion = 0;
    VstInt32 version = 0;  // the record's own version field
    VstInt32 vstVersion = 0;
    VstInt32 uniqueId = 0;
    VstInt32 category = 0;
    VstInt32 numInputs = 0;
    VstInt32 numOutputs = 0;
    VstInt32 numParams = 0;
    VstInt32 numPrograms = 0;
    VstInt32 initialDelay = 0;
    VstInt32 flags = 0;
};

class Vst2Instance {
public:
    /// Calls the library's entry point with our host callback and opens the effect.
    /// Throws `PluginLoadError` when the entry point returns nothing or something
    /// that is not a VST 2.4 effect record.
    explicit Vst2Instance(std::shared_ptr<const Vst2Library> library);
    /// Loads the binary and starts one effect from it.
    explicit Vst2Instance(const std::filesystem::path& pluginPath);
    /// Switches the effect off if it is on, then closes it.
    ~Vst2Instance();

    Vst2Instance(const Vst2Instance&) = delete;
    Vst2Instance& operator=(const Vst2Instance&) = delete;

    Vst2Identity identity() const;
    const std::filesystem::path& path() const { return library_->path(); }

    VstInt32 numInputs() const { return effect_->numInputs; }
    VstInt32 numOutputs() const { return effect_->numOutputs; }
    VstInt32 numParams() const { return effect_->numParams; }
    VstInt32 numPrograms() const { return effect_->numPrograms; }
    /// Read afresh on every call: a plug-in may change it when it is switched on.
    VstInt32 initialDelay() const { return effect_->initialDelay; }
    bool canProcessReplacing() const;

    void setSampleRate(float rate);
    float sampleRate() const { return sampleRate_; }
    void setBlockSize(VstInt32 frames);
    VstInt32 blockSize() const { return blockSize_; }

    void setProgram(VstInt32 index);
    VstInt32 currentProgram() const;
    std::string programName(VstInt32 index) const;

    std::string parameterName(VstInt32 index) const;
    std::string parameterLabel(VstInt32 index) const;
    std::string parameterDisplay(VstInt32 index) const;
    float parameter(VstInt32 index) const;
    void setParameter(VstInt32 index, float value);

    /// Switches the effect on (the plug-in clears its state) or off.
    void resume();
    void suspend();
    bool isOn() const { return on_; }

    /// One block through the replacing process call: one pointer per plug-in input
    /// and output, each with room for `frames` samples, `frames` at most the block size.
    void processReplacing(float** inputs, float** outputs, VstInt32 frames);

    /// Raw access for checks that go beyond what a sequencer does.
    AEffect* effect() const { return effect_; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) const;

private:
    static VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                              void* ptr, float opt);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    std::string askText(VstInt32 opcode, VstInt32 index) const;

    std::shared_ptr<const Vst2Library> library_;
    AEffect* effect_ = nullptr;
    float sampleRate_ = 44100.0f;
    VstInt32 blockSize_ = 512;
    bool on_ = false;
};
