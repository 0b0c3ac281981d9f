// An LV2 plug-in behind the format-neutral interface, through lilv. The host owns
// every port's memory: control values, the latency output, silent buffers for
// event and CV ports, and the audio buffers, which it hands to `run` in place
// (each output in the buffer of the input with its number) the way Ardour does,
// unless the plug-in says it cannot work in place. Calls on the caller's buffers
// connect the audio ports to those at every call, as hosts that move buffers do.
#pragma once

#include <lilv/lilv.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/formats/lv2/lv2_instance.h"
#include "host/formats/lv2/lv2_port_buffers.h"
#include "host/formats/lv2/lv2_ports.h"
#include "host/formats/lv2/lv2_presets.h"
#include "host/formats/plugin.h"

/// Whether the ports are connected when the instance is made, or left for the
/// caller to connect with `connectPorts` (some hosts activate first).
enum class Lv2Connection { PortsNow, PortsLater };

class Lv2Plugin : public Plugin {
public:
    /// Makes one instance at `sampleRate`, calls of `usualBlockFrames` announced
    /// (0: the longest), none longer than `maxBlockFrames`; throws `PluginLoadError`
    /// naming the URI when the plug-in needs a feature or a port this host does not
    /// offer, or will not be made.
    explicit Lv2Plugin(const LilvPlugin* plugin, double sampleRate = 44100.0, int maxBlockFrames = 512,
                       int usualBlockFrames = 0, Lv2Connection connection = Lv2Connection::PortsNow);
    ~Lv2Plugin() override;

    PluginDescription description() const override;
    int audioInputs() const override { return static_cast<int>(audioInputs_.size()); }
    int audioOutputs() const override { return static_cast<int>(audioOutputs_.size()); }
    using Plugin::prepare;
    void prepare(double sampleRate, int maxBlockFrames, int usualBlockFrames) override;
    double sampleRate() const override { return sampleRate_; }
    int maxBlockFrames() const override { return maxBlockFrames_; }

    int parameterCount() const override { return static_cast<int>(controls_.size()); }
    ParameterInfo parameterInfo(int index) const override;
    float parameter(int index) const override;
    void setParameter(int index, float value) override;
    std::string parameterDisplay(int index) const override;

    int programCount() const override { return static_cast<int>(presets_.size()); }
    std::string programName(int index) const override { return presets_.at(static_cast<size_t>(index)).label; }
    /// Applies the preset's port values as `--set` would, each clamped to its
    /// port's range; values for ports the plug-in lacks are left out.
    void selectProgram(int index) override;
    std::vector<std::string> programWarnings() const override { return presetWarnings_; }
    int currentProgram() const override { return currentPreset_; }

    int latency() const override;
    double statedLatency() const override;
    bool latencyKnown() const override { return ports_.latencyPort < 0 || ran_; }

    void activate() override;
    void deactivate() override;
    bool isActive() const override { return instance_->isActive(); }

    void process(const float* const* inputs, float* const* outputs, int frames) override;
    void processOnBuffers(float* const* inputs, float* const* outputs, int frames) override;
    bool worksInPlace() const override { return inPlace_; }
    bool isInstrument() const override;
    bool acceptsNotes() const override { return ports_.midiInput >= 0; }
    bool changesDuringProcess() const override { return false; }

    /// What only LV2 has: for `info`, and for the checks of what only LV2 hosts do.
    const std::vector<Lv2PortInfo>& ports() const { return ports_.ports; }
    const std::vector<Lv2PresetInfo>& presets() const { return presets_; }
    bool hasLatencyPort() const { return ports_.latencyPort >= 0; }
    const LilvPlugin* lilvPlugin() const { return plugin_; }
    Lv2Instance& instance() { return *instance_; }
    /// The host's memory of a control port, input or output, by port index.
    float& portValue(uint32_t port) { return buffers_->value(port); }
    /// Connects every port to this object's memory (for `Lv2Connection::PortsLater`).
    void connectPorts();
    /// Connects every lv2:connectionOptional port to nothing, for good; returns how many.
    int disconnectOptionalPorts();

private:
    void sortPorts();
    void instantiate(Lv2Connection connection);
    float* audioBuffer(uint32_t port);
    void connectAudio(uint32_t port, float* buffer);
    void connectOwnAudio();
    /// Empties the event inputs and puts the notes this run reaches in the MIDI input.
    void prepareEvents(int frames);

    const LilvPlugin* plugin_;
    std::string uri_;
    double sampleRate_;
    int maxBlockFrames_;
    int usualBlockFrames_;
    bool inPlace_ = true;
    bool ran_ = false;
    bool onCallerBuffers_ = false;  // the audio ports last connected to a caller's buffers

    Lv2PortList ports_;
    std::vector<uint32_t> controls_;  // port indices of the control inputs, in port order
    std::vector<uint32_t> audioInputs_;
    std::vector<uint32_t> audioOutputs_;
    std::vector<Lv2PresetInfo> presets_;
    int currentPreset_ = -1;

    std::unique_ptr<Lv2PortBuffers> buffers_;
    std::vector<std::vector<float>> audioBuffers_;  // one per audio input, then the outputs without an input
    std::unique_ptr<Lv2Instance> instance_;
    std::vector<bool> unconnected_;  // by port index: left unconnected for good
    std::vector<std::string> presetWarnings_;  // of the last preset applied
};

