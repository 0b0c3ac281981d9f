// An LV2 plug-in behind the format-neutral interface, through lilv. The host owns
// every port's memory: control values, the latency output, silent buffers for
// event and CV ports, and the audio buffers, which it hands to `run` in place
// (each output in the buffer of the input with its number) the way Ardour does,
// unless the plug-in says it cannot work in place.
#pragma once

#include <lilv/lilv.h>
#include <lv2/options/options.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/formats/plugin.h"

enum class Lv2PortKind {
    AudioInput, AudioOutput, ControlInput, ControlOutput, EventInput, EventOutput, CvInput, CvOutput,
    Unknown,  // optional, of a kind this host does not know: left unconnected
};

/// One port as the plug-in's description gives it.
struct Lv2PortInfo {
    uint32_t index = 0;
    Lv2PortKind kind = Lv2PortKind::ControlInput;
    bool optional = false;  // lv2:connectionOptional
    ParameterInfo control;  // symbol and name for every port; the rest for controls
};

struct Lv2PresetInfo {
    std::string uri;
    std::string label;
};

class Lv2Plugin : public Plugin {
public:
    /// Makes one instance at `sampleRate`; throws `PluginLoadError` naming the URI
    /// when the plug-in needs a feature or a port this host does not offer, or
    /// will not be made.
    explicit Lv2Plugin(const LilvPlugin* plugin, double sampleRate = 44100.0, int maxBlockFrames = 512);
    ~Lv2Plugin() override;

    PluginDescription description() const override;
    void prepare(double sampleRate, int maxBlockFrames) override;
    double sampleRate() const override { return sampleRate_; }
    int maxBlockFrames() const override { return maxBlockFrames_; }

    int parameterCount() const override { return static_cast<int>(controls_.size()); }
    ParameterInfo parameterInfo(int index) const override;
    float parameter(int index) const override;
    void setParameter(int index, float value) override;
    std::string parameterDisplay(int index) const override;

    int programCount() const override { return static_cast<int>(presets_.size()); }
    std::string programName(int index) const override { return presets_.at(static_cast<size_t>(index)).label; }
    void selectProgram(int index) override;
    int currentProgram() const override { return currentPreset_; }

    int latency() const override;

    void activate() override;
    void deactivate() override;
    bool isActive() const override { return active_; }

    void process(const float* const* inputs, float* const* outputs, int frames) override;

    /// What only LV2 has, for `info` and the validator.
    const std::vector<Lv2PortInfo>& ports() const { return ports_; }
    const std::vector<Lv2PresetInfo>& presets() const { return presets_; }
    bool hasLatencyPort() const { return latencyPort_ >= 0; }
    bool worksInPlace() const { return inPlace_; }
    const LilvPlugin* lilvPlugin() const { return plugin_; }
    LilvInstance* lilvInstance() const { return instance_; }
    /// The memory a port is connected to (for checks that reconnect ports).
    void* portBuffer(uint32_t index);
    /// Connects every port to the host's memory again.
    void connectAll();

private:
    void readPorts();
    void readPresets();
    void checkFeatures() const;
    void instantiate();
    void makeBuffers();
    void resetEventBuffers();
    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);

    const LilvPlugin* plugin_;
    std::string uri_;
    double sampleRate_;
    int maxBlockFrames_;
    bool inPlace_ = true;
    bool active_ = false;
    LilvInstance* instance_ = nullptr;

    std::vector<Lv2PortInfo> ports_;
    std::vector<uint32_t> controls_;  // port indices of the control inputs, in port order
    std::vector<uint32_t> audioInputs_;
    std::vector<uint32_t> audioOutputs_;
    int latencyPort_ = -1;
    std::vector<Lv2PresetInfo> presets_;
    int currentPreset_ = -1;

    std::vector<float> values_;                     // by port index: control inputs and outputs
    std::vector<std::vector<float>> audioBuffers_;  // one per audio input, then the outputs without an input
    std::vector<std::vector<float>> cvBuffers_;     // by port index (empty unless a CV port)
    std::vector<std::vector<uint64_t>> eventBuffers_;  // by port index (empty unless an event port)

    std::vector<LV2_Options_Option> options_;
    int32_t minBlock_ = 0;
    int32_t maxBlock_ = 0;
    float rateOption_ = 0.0f;
    std::vector<LV2_Feature> featureStorage_;
    std::vector<const LV2_Feature*> features_;
};
