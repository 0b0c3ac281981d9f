/*
 * Drives one LV2 plug-in through lilv: it reads ports and presets, allocates the memory the ports
 * point to, makes the instance and runs it block by block. Parameter calls only read and write
 * control values in buffers_, which the plug-in sees at its next run. process copies audio through
 * the object's own buffers, while processOnBuffers connects the caller's memory directly, and
 * onCallerBuffers_ tells process when to connect its own again. A change of rate or block length
 * in prepare replaces the instance, and the new one needs activating.
 */
#include "host/formats/lv2/lv2_plugin.h"

#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/formats/lv2/lv2_world.h"
#include "host/formats/plugin_load_error.h"

namespace {

// Integers print in full, 1234567 as "1234567", where %.6g would give "1.23457e+06".
std::string numberText(float value, bool integer) {
    char text[32];
    if (integer && std::isfinite(value)) {
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
    } else {
        std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
    }
    return text;
}

}  // namespace

Lv2Plugin::Lv2Plugin(const LilvPlugin* plugin, double sampleRate, int maxBlockFrames, int usualBlockFrames,
                     Lv2Connection connection)
    : plugin_(plugin),
      uri_(lilv_node_as_uri(lilv_plugin_get_uri(plugin))),
      sampleRate_(sampleRate),
      maxBlockFrames_(maxBlockFrames),
      usualBlockFrames_(usualBlockFrames > 0 ? usualBlockFrames : maxBlockFrames) {
    // Settled before instantiate, whose port connections ask audioBuffer which outputs share an
    // input's buffer.
    inPlace_ = !lilv_plugin_has_feature(plugin_, Lv2World::get().uri(LV2_CORE__inPlaceBroken));
    // Said before the ports, which may be of kinds that only those features explain.
    Lv2Instance::requireFeatures(plugin_);
    ports_ = readLv2Ports(plugin_);
    sortPorts();
    presets_ = readLv2Presets(plugin_);
    buffers_ = std::make_unique<Lv2PortBuffers>(ports_.ports, maxBlockFrames_);
    instantiate(connection);
}

// Members are destroyed in reverse order of declaration, so the instance goes before the buffers
// its ports point to.
Lv2Plugin::~Lv2Plugin() = default;

void Lv2Plugin::sortPorts() {
    for (const Lv2PortInfo& port : ports_.ports) {
        switch (port.kind) {
            case Lv2PortKind::AudioInput: audioInputs_.push_back(port.index); break;
            case Lv2PortKind::AudioOutput: audioOutputs_.push_back(port.index); break;
            case Lv2PortKind::ControlInput: controls_.push_back(port.index); break;
            default: break;
        }
    }
}

// Expects an audio port's index; anything not found among the inputs is taken as an output.
float* Lv2Plugin::audioBuffer(uint32_t port) {
    const auto input = std::find(audioInputs_.begin(), audioInputs_.end(), port);
    if (input != audioInputs_.end()) {
        return audioBuffers_[static_cast<size_t>(input - audioInputs_.begin())].data();
    }
    const auto at =
        static_cast<size_t>(std::find(audioOutputs_.begin(), audioOutputs_.end(), port) - audioOutputs_.begin());
    const bool shared = inPlace_ && at < audioInputs_.size();
    // With one input and two outputs in place, output 0 shares buffer 0 and output 1 uses buffer 1
    // + 1 = 2; buffer 1 stays unused. With two of each and no sharing, output 1 gets buffer 2 + 1
    // = 3.
    return audioBuffers_[shared ? at : audioInputs_.size() + at].data();
}

void Lv2Plugin::instantiate(Lv2Connection connection) {
    instance_ = std::make_unique<Lv2Instance>(plugin_, sampleRate_, usualBlockFrames_, maxBlockFrames_);
    // The latency port is written by a run, so a new instance's latency is unknown until its first
    // one.
    ran_ = false;
    unconnected_.assign(ports_.ports.size(), false);
    const auto frames = static_cast<size_t>(std::max(1, maxBlockFrames_));
    audioBuffers_.assign(audioInputs_.size() + audioOutputs_.size(), std::vector<float>(frames, 0.0f));
    if (connection == Lv2Connection::PortsNow) connectPorts();
}

// Skips ports left unconnected on purpose, which would otherwise be connected again whenever the
// buffers change.
void Lv2Plugin::connectAudio(uint32_t port, float* buffer) {
    if (!unconnected_[port]) instance_->connect(port, buffer);
}

void Lv2Plugin::connectOwnAudio() {
    for (uint32_t port : audioInputs_) connectAudio(port, audioBuffer(port));
    for (uint32_t port : audioOutputs_) connectAudio(port, audioBuffer(port));
    onCallerBuffers_ = false;
}

void Lv2Plugin::connectPorts() {
    buffers_->connectAll(*instance_);
    connectOwnAudio();
}

// Marks each port as well as connecting it to null, so that connectAudio leaves it alone in later
// calls.
int Lv2Plugin::disconnectOptionalPorts() {
    int count = 0;
    for (const Lv2PortInfo& port : ports_.ports) {
        if (!port.optional) continue;
        instance_->connect(port.index, nullptr);
        unconnected_[port.index] = true;
        ++count;
    }
    return count;
}

PluginDescription Lv2Plugin::description() const {
    PluginDescription description;
    description.format = PluginFormat::Lv2;
    description.location = uri_;
    description.name = takeText(lilv_plugin_get_name(plugin_));
    description.author = takeText(lilv_plugin_get_author_name(plugin_));
    description.kind = lilv_node_as_string(lilv_plugin_class_get_label(lilv_plugin_get_class(plugin_)));
    description.audioInputs = static_cast<int>(audioInputs_.size());
    description.audioOutputs = static_cast<int>(audioOutputs_.size());
    return description;
}

void Lv2Plugin::prepare(double sampleRate, int maxBlockFrames, int usualBlockFrames) {
    // The equal case keeps the present instance, with its state and activation untouched.
    if (sampleRate == sampleRate_ && maxBlockFrames == maxBlockFrames_ && usualBlockFrames == usualBlockFrames_) {
        return;
    }
    // The rate and the block bound go to the plug-in when it is made; the control
    // values are the host's and carry over to the new instance.
    instance_.reset();
    sampleRate_ = sampleRate;
    maxBlockFrames_ = maxBlockFrames;
    usualBlockFrames_ = usualBlockFrames;
    auto buffers = std::make_unique<Lv2PortBuffers>(ports_.ports, maxBlockFrames_);
    // Copied while both sets exist; the old one can be replaced because the instance pointing into
    // it is already gone.
    for (uint32_t port : controls_) buffers->value(port) = buffers_->value(port);
    buffers_ = std::move(buffers);
    instantiate(Lv2Connection::PortsNow);
}

ParameterInfo Lv2Plugin::parameterInfo(int index) const {
    // A parameter index counts control inputs and is turned into a port index first: with
    // controls_ holding 4, 5 and 7, parameter 2 is port 7. An index out of range throws from at.
    return controlAtRate(ports_.ports.at(controls_.at(static_cast<size_t>(index))), sampleRate_);
}

float Lv2Plugin::parameter(int index) const { return buffers_->value(controls_.at(static_cast<size_t>(index))); }

void Lv2Plugin::setParameter(int index, float value) {
    buffers_->value(controls_.at(static_cast<size_t>(index))) = value;
}

std::string Lv2Plugin::parameterDisplay(int index) const {
    const ParameterInfo& info = ports_.ports.at(controls_.at(static_cast<size_t>(index))).control;
    const float value = parameter(index);
    // A label is shown only for an exact match; a value between scale points prints as a number.
    for (const ScalePoint& point : info.scalePoints) {
        if (point.value == value) {
            return point.label;
        }
    }
    return numberText(value, info.integer);
}

void Lv2Plugin::selectProgram(int index) {
    const Lv2PresetInfo& preset = presets_.at(static_cast<size_t>(index));
    presetWarnings_.clear();
    struct Target {
        Lv2Plugin& plugin;
        std::string named;
    } target{*this, "preset \"" + preset.label + "\""};
    // The callback captures nothing, so the plug-in and the preset's name reach it through the
    // context pointer.
    const auto setBySymbol = [](const char* symbol, float value, void* context) {
        auto& [plugin, named] = *static_cast<Target*>(context);
        bool known = false;
        for (uint32_t port : plugin.controls_) {
            const ParameterInfo info = controlAtRate(plugin.ports_.ports[port], plugin.sampleRate_);
            if (info.symbol != symbol) continue;
            known = true;
            // Clamped as `--set` would refuse it: a preset is the bundle's word,
            // not the user's, so it is mended and said rather than refused. A port
            // without a declared range has nothing to clamp to.
            float applied = value;
            // Written as a negated inside test so that NaN is caught too, since comparisons with
            // NaN are false. In a range of 0 to 1, 1.5 becomes 1 and NaN becomes the default.
            if (info.rangeDeclared && info.minimum <= info.maximum &&
                !(value >= info.minimum && value <= info.maximum)) {
                applied = std::isnan(value) ? info.defaultValue : std::clamp(value, info.minimum, info.maximum);
                plugin.presetWarnings_.push_back(named + " sets " + info.symbol + " to " +
                                                 numberText(value, false) + ", outside its range " +
                                                 numberText(info.minimum, false) + " to " +
                                                 numberText(info.maximum, false) + "; applied as " +
                                                 numberText(applied, false));
            }
            plugin.buffers_->value(port) = applied;
        }
        if (!known) {
            plugin.presetWarnings_.push_back(named + " sets \"" + std::string(symbol) +
                                             "\", which is no control input of the plug-in; left out");
        }
    };
    try {
        applyLv2Preset(preset, *instance_, setBySymbol, &target);
    } catch (const PluginLoadError& error) {
        throw PluginLoadError("preset \"" + preset.label + "\" of <" + uri_ + "> cannot be applied: " + error.what());
    }
    // Reached only when applying did not throw, so a failed preset leaves the previous index in
    // place.
    currentPreset_ = index;
}

int Lv2Plugin::latency() const {
    if (ports_.latencyPort < 0) {
        return 0;
    }
    // The caller judges what is plausible.
    return lv2LatencyFrames(buffers_->value(static_cast<uint32_t>(ports_.latencyPort)));
}

double Lv2Plugin::statedLatency() const {
    if (ports_.latencyPort < 0) {
        return 0.0;
    }
    return buffers_->value(static_cast<uint32_t>(ports_.latencyPort));
}

void Lv2Plugin::activate() {
    rewindNotes();
    instance_->activate();
}

bool Lv2Plugin::isInstrument() const {
    return lilv_node_equals(lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin_)),
                            Lv2World::get().uri(LV2_CORE__InstrumentPlugin));
}

void Lv2Plugin::prepareEvents(int frames) {
    buffers_->resetEvents();
    const DueNotes due = notesDue(frames);
    for (const NoteEvent& note : due.notes) {
        // Note frames count on across calls, while the plug-in wants offsets within the run: with
        // a call starting at 1024, frame 1100 becomes 76.
        buffers_->addMidiEvent(static_cast<uint32_t>(ports_.midiInput), note.frame - due.callStart, note.midi);
    }
}

void Lv2Plugin::deactivate() { instance_->deactivate(); }

// frames must not exceed maxBlockFrames_, the length the buffers were made with.
void Lv2Plugin::process(const float* const* inputs, float* const* outputs, int frames) {
    if (onCallerBuffers_) connectOwnAudio();
    // Inputs are all copied before the run, because in place the plug-in overwrites input buffers
    // with its output.
    for (size_t channel = 0; channel < audioInputs_.size(); ++channel) {
        std::copy_n(inputs[channel], frames, audioBuffers_[channel].data());
    }
    prepareEvents(frames);
    instance_->run(static_cast<uint32_t>(frames));
    ran_ = true;
    for (size_t channel = 0; channel < audioOutputs_.size(); ++channel) {
        std::copy_n(audioBuffer(audioOutputs_[channel]), frames, outputs[channel]);
    }
}

void Lv2Plugin::processOnBuffers(float* const* inputs, float* const* outputs, int frames) {
    for (size_t channel = 0; channel < audioInputs_.size(); ++channel) connectAudio(audioInputs_[channel], inputs[channel]);
    for (size_t channel = 0; channel < audioOutputs_.size(); ++channel) {
        connectAudio(audioOutputs_[channel], outputs[channel]);
    }
    // The ports still point at the caller's memory after this returns; the flag makes process
    // reconnect before it runs.
    onCallerBuffers_ = true;
    prepareEvents(frames);
    instance_->run(static_cast<uint32_t>(frames));
    ran_ = true;
}
