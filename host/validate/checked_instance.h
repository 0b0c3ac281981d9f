// One instance of the plug-in under test, as the checks that mean the same in
// every format drive it: made at a rate with a block length announced, switched on
// and off, fed planar audio in calls of any length (inputs and outputs may share
// buffers), its parameters and programs changed between calls. One implementation
// per format; checks reach the format's own calls only where the format matters.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/formats/plugin.h"
#include "host/validate/check_context.h"

constexpr float kReferenceRate = 44100.0f;
/// The block length announced to the plug-in unless a check needs another.
constexpr int kAnnouncedBlockSize = 512;
/// The longest call any check makes. Where the format lets a host promise a bound
/// (LV2's maxBlockLength), this is the bound promised.
constexpr int kLongestBlock = 4096;

struct InstanceSetup {
    float rate = kReferenceRate;
    int blockSize = kAnnouncedBlockSize;
    /// Selected before switching on; none keeps the plug-in's own start settings.
    std::optional<int> program;
};

class CheckedInstance {
public:
    virtual ~CheckedInstance() = default;

    virtual int numInputs() const = 0;
    virtual int numOutputs() const = 0;

    virtual int numParams() const = 0;
    virtual std::string parameterName(int index) const = 0;
    /// The range, default and steps: 0 to 1 in VST 2.4, the control port's in LV2.
    virtual ParameterInfo parameterInfo(int index) const = 0;
    virtual float parameter(int index) const = 0;
    virtual void setParameter(int index, float value) = 0;
    /// The value as the plug-in shows it.
    virtual std::string parameterDisplay(int index) const = 0;
    /// `fraction` 0 to 1 of the way through the parameter's range.
    void setParameterFraction(int index, float fraction);

    /// VST 2.4 programs; LV2 presets in the order of their labels.
    virtual int numPrograms() const = 0;
    virtual std::string programName(int index) const = 0;
    virtual void setProgram(int index) = 0;

    /// The delay reported now; none while the format has not told it yet (an LV2
    /// latency port before the first run).
    virtual std::optional<int> latency() const = 0;

    virtual void switchOn() = 0;
    virtual void switchOff() = 0;

    /// One call of `frames` frames (at most `kLongestBlock`).
    virtual void process(float* const* inputs, float* const* outputs, int frames) = 0;
    /// Whether outputs may share the buffers of the inputs (LV2: no lv2:inPlaceBroken).
    virtual bool worksInPlace() const { return true; }
    /// Whether parameters and programs may change while a process call runs on
    /// another thread (VST 2.4), or only between calls (LV2, where ports are the
    /// host's memory that the plug-in reads during `run`).
    virtual bool changesDuringProcess() const = 0;
};

/// A new instance with rate, block length and program set, not switched on.
std::unique_ptr<CheckedInstance> openInstance(const CheckContext& context, const InstanceSetup& setup = {});
/// The same, switched on.
std::unique_ptr<CheckedInstance> startInstance(const CheckContext& context, const InstanceSetup& setup = {});
