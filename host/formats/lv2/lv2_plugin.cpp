#include "host/formats/lv2/lv2_plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/formats/lv2/lv2_world.h"
#include "host/formats/vst2/plugin_library.h"

namespace {

// Room for the events a plug-in may write per block; what none of ours read.
constexpr size_t kEventBufferBytes = 8192;

std::string numberText(float value, bool integer) {
    char text[32];
    if (integer && std::isfinite(value)) {
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
    } else {
        std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
    }
    return text;
}

/// The unit's own symbol ("dB", "Hz") where its description gives one, else the
/// last part of its URI.
std::string unitSymbol(Lv2World& world, const LilvNode* unit) {
    if (unit == nullptr) {
        return "";
    }
    if (LilvNode* symbol = lilv_world_get(world.world(), unit, world.uri(LV2_UNITS__symbol), nullptr)) {
        return takeText(symbol);
    }
    if (!lilv_node_is_uri(unit)) {
        return "";
    }
    const std::string uri = lilv_node_as_uri(unit);
    const size_t cut = uri.find_last_of("#/");
    return cut == std::string::npos ? uri : uri.substr(cut + 1);
}

}  // namespace

Lv2Plugin::Lv2Plugin(const LilvPlugin* plugin, double sampleRate, int maxBlockFrames)
    : plugin_(plugin),
      uri_(lilv_node_as_uri(lilv_plugin_get_uri(plugin))),
      sampleRate_(sampleRate),
      maxBlockFrames_(maxBlockFrames) {
    Lv2World& world = Lv2World::get();
    inPlace_ = !lilv_plugin_has_feature(plugin_, world.uri(LV2_CORE__inPlaceBroken));
    checkFeatures();
    readPorts();
    readPresets();
    makeBuffers();
    instantiate();
}

Lv2Plugin::~Lv2Plugin() {
    if (instance_ != nullptr) {
        if (active_) {
            lilv_instance_deactivate(instance_);
        }
        lilv_instance_free(instance_);
    }
}

void Lv2Plugin::checkFeatures() const {
    static constexpr const char* kOffered[] = {LV2_URID__map, LV2_URID__unmap, LV2_OPTIONS__options,
                                               LV2_BUF_SIZE__boundedBlockLength, LV2_CORE__hardRTCapable,
                                               LV2_CORE__inPlaceBroken, LV2_CORE__isLive};
    LilvNodes* required = lilv_plugin_get_required_features(plugin_);
    std::string missing;
    LILV_FOREACH (nodes, i, required) {
        const std::string feature = lilv_node_as_uri(lilv_nodes_get(required, i));
        if (std::find(std::begin(kOffered), std::end(kOffered), feature) == std::end(kOffered)) {
            missing += (missing.empty() ? "" : ", ") + feature;
        }
    }
    lilv_nodes_free(required);
    if (!missing.empty()) {
        throw PluginLoadError("LV2 plug-in <" + uri_ + "> needs features this host does not offer: " + missing);
    }
}

void Lv2Plugin::readPorts() {
    Lv2World& world = Lv2World::get();
    const uint32_t count = lilv_plugin_get_num_ports(plugin_);
    std::vector<float> minimums(count), maximums(count), defaults(count);
    lilv_plugin_get_port_ranges_float(plugin_, minimums.data(), maximums.data(), defaults.data());
    values_.assign(count, 0.0f);
    // Plug-ins mark their latency output either way: the designation, or the older
    // port property that many still use alone (x42's limiter, for one); lilv knows both.
    const bool reportsLatency = lilv_plugin_has_latency(plugin_);
    const uint32_t latencyIndex = reportsLatency ? lilv_plugin_get_latency_port_index(plugin_) : UINT32_MAX;
    for (uint32_t index = 0; index < count; ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, index);
        Lv2PortInfo info;
        info.index = index;
        info.control.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin_, port));
        info.control.name = takeText(lilv_port_get_name(plugin_, port));
        info.optional = lilv_port_has_property(plugin_, port, world.uri(LV2_CORE__connectionOptional));
        const bool input = lilv_port_is_a(plugin_, port, world.uri(LV2_CORE__InputPort));
        const bool output = lilv_port_is_a(plugin_, port, world.uri(LV2_CORE__OutputPort));
        if (lilv_port_is_a(plugin_, port, world.uri(LV2_CORE__AudioPort))) {
            info.kind = input ? Lv2PortKind::AudioInput : Lv2PortKind::AudioOutput;
        } else if (lilv_port_is_a(plugin_, port, world.uri(LV2_CORE__ControlPort))) {
            info.kind = input ? Lv2PortKind::ControlInput : Lv2PortKind::ControlOutput;
        } else if (lilv_port_is_a(plugin_, port, world.uri(LV2_ATOM__AtomPort))) {
            info.kind = input ? Lv2PortKind::EventInput : Lv2PortKind::EventOutput;
        } else if (lilv_port_is_a(plugin_, port, world.uri(LV2_CORE__CVPort))) {
            info.kind = input ? Lv2PortKind::CvInput : Lv2PortKind::CvOutput;
        } else if (info.optional) {
            info.kind = Lv2PortKind::Unknown;
            ports_.push_back(info);
            continue;
        } else {
            throw PluginLoadError("LV2 plug-in <" + uri_ + "> has a port of a kind this host does not know: " +
                                  info.control.symbol);
        }
        if (!input && !output) {
            throw PluginLoadError("LV2 plug-in <" + uri_ + "> has a port that is neither input nor output: " +
                                  info.control.symbol);
        }

        ParameterInfo& control = info.control;
        control.minimum = std::isnan(minimums[index]) ? 0.0f : minimums[index];
        control.maximum = std::isnan(maximums[index]) ? 1.0f : maximums[index];
        control.defaultValue = std::isnan(defaults[index]) ? control.minimum : defaults[index];
        control.integer = lilv_port_has_property(plugin_, port, world.uri(LV2_CORE__integer));
        control.enumeration = lilv_port_has_property(plugin_, port, world.uri(LV2_CORE__enumeration));
        LilvNodes* units = lilv_port_get_value(plugin_, port, world.uri(LV2_UNITS__unit));
        control.unit = units != nullptr ? unitSymbol(world, lilv_nodes_get_first(units)) : "";
        lilv_nodes_free(units);
        if (LilvScalePoints* points = lilv_port_get_scale_points(plugin_, port)) {
            LILV_FOREACH (scale_points, i, points) {
                const LilvScalePoint* point = lilv_scale_points_get(points, i);
                control.scalePoints.push_back(
                    {lilv_node_as_string(lilv_scale_point_get_label(point)),
                     lilv_node_as_float(lilv_scale_point_get_value(point))});
            }
            lilv_scale_points_free(points);
            std::sort(control.scalePoints.begin(), control.scalePoints.end(),
                      [](const ScalePoint& a, const ScalePoint& b) { return a.value < b.value; });
        }

        switch (info.kind) {
            case Lv2PortKind::AudioInput: audioInputs_.push_back(index); break;
            case Lv2PortKind::AudioOutput: audioOutputs_.push_back(index); break;
            case Lv2PortKind::ControlInput:
                controls_.push_back(index);
                values_[index] = control.defaultValue;
                break;
            case Lv2PortKind::ControlOutput:
                if (index == latencyIndex) latencyPort_ = static_cast<int>(index);
                break;
            default: break;
        }
        ports_.push_back(info);
    }
}

void Lv2Plugin::readPresets() {
    Lv2World& world = Lv2World::get();
    LilvNodes* related = lilv_plugin_get_related(plugin_, world.uri(LV2_PRESETS__Preset));
    LILV_FOREACH (nodes, i, related) {
        const LilvNode* preset = lilv_nodes_get(related, i);
        lilv_world_load_resource(world.world(), preset);
        std::string label = takeText(lilv_world_get(world.world(), preset, world.uri(LILV_NS_RDFS "label"), nullptr));
        presets_.push_back({lilv_node_as_uri(preset), label.empty() ? lilv_node_as_uri(preset) : label});
    }
    lilv_nodes_free(related);
    // A bundle lists its presets in no order of its own; a stable one by label.
    std::stable_sort(presets_.begin(), presets_.end(),
                     [](const Lv2PresetInfo& a, const Lv2PresetInfo& b) { return a.label < b.label; });
}

void Lv2Plugin::makeBuffers() {
    const auto frames = static_cast<size_t>(std::max(1, maxBlockFrames_));
    audioBuffers_.assign(audioInputs_.size() + audioOutputs_.size(), std::vector<float>(frames, 0.0f));
    cvBuffers_.assign(ports_.size(), {});
    eventBuffers_.assign(ports_.size(), {});
    for (const Lv2PortInfo& port : ports_) {
        if (port.kind == Lv2PortKind::CvInput || port.kind == Lv2PortKind::CvOutput) {
            cvBuffers_[port.index].assign(frames, 0.0f);
        } else if (port.kind == Lv2PortKind::EventInput || port.kind == Lv2PortKind::EventOutput) {
            eventBuffers_[port.index].assign(kEventBufferBytes / sizeof(uint64_t), 0);
        }
    }
    resetEventBuffers();
}

void Lv2Plugin::resetEventBuffers() {
    Lv2World& world = Lv2World::get();
    for (const Lv2PortInfo& port : ports_) {
        auto& buffer = eventBuffers_[port.index];
        if (buffer.empty()) continue;
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(buffer.data());
        if (port.kind == Lv2PortKind::EventInput) {
            // An empty sequence: no events in this block.
            sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
            sequence->atom.type = world.urid(LV2_ATOM__Sequence);
            sequence->body.unit = 0;
            sequence->body.pad = 0;
        } else {
            // The room the plug-in may fill.
            sequence->atom.size = static_cast<uint32_t>(buffer.size() * sizeof(uint64_t) - sizeof(LV2_Atom));
            sequence->atom.type = world.urid(LV2_ATOM__Chunk);
        }
    }
}

void* Lv2Plugin::portBuffer(uint32_t index) {
    const Lv2PortInfo& port = ports_.at(index);
    switch (port.kind) {
        case Lv2PortKind::AudioInput: {
            const auto at = std::find(audioInputs_.begin(), audioInputs_.end(), index) - audioInputs_.begin();
            return audioBuffers_[static_cast<size_t>(at)].data();
        }
        case Lv2PortKind::AudioOutput: {
            const auto at = static_cast<size_t>(std::find(audioOutputs_.begin(), audioOutputs_.end(), index) -
                                                audioOutputs_.begin());
            const bool shared = inPlace_ && at < audioInputs_.size();
            return audioBuffers_[shared ? at : audioInputs_.size() + at].data();
        }
        case Lv2PortKind::ControlInput:
        case Lv2PortKind::ControlOutput: return &values_[index];
        case Lv2PortKind::CvInput:
        case Lv2PortKind::CvOutput: return cvBuffers_[index].data();
        case Lv2PortKind::EventInput:
        case Lv2PortKind::EventOutput: return eventBuffers_[index].data();
        case Lv2PortKind::Unknown: return nullptr;
    }
    return nullptr;
}

void Lv2Plugin::connectAll() {
    for (const Lv2PortInfo& port : ports_) {
        lilv_instance_connect_port(instance_, port.index, portBuffer(port.index));
    }
}

void Lv2Plugin::instantiate() {
    Lv2World& world = Lv2World::get();
    minBlock_ = 0;
    maxBlock_ = maxBlockFrames_;
    rateOption_ = static_cast<float>(sampleRate_);
    const LV2_URID intType = world.urid(LV2_ATOM__Int);
    options_ = {
        {LV2_OPTIONS_INSTANCE, 0, world.urid(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &minBlock_},
        {LV2_OPTIONS_INSTANCE, 0, world.urid(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &maxBlock_},
        {LV2_OPTIONS_INSTANCE, 0, world.urid(LV2_PARAMETERS__sampleRate), sizeof(float),
         world.urid(LV2_ATOM__Float), &rateOption_},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    featureStorage_ = {
        {LV2_URID__map, world.map()},
        {LV2_URID__unmap, world.unmap()},
        {LV2_OPTIONS__options, options_.data()},
        {LV2_BUF_SIZE__boundedBlockLength, nullptr},
    };
    features_.clear();
    for (const LV2_Feature& feature : featureStorage_) features_.push_back(&feature);
    features_.push_back(nullptr);

    instance_ = lilv_plugin_instantiate(plugin_, sampleRate_, features_.data());
    if (instance_ == nullptr) {
        throw PluginLoadError("LV2 plug-in <" + uri_ + "> could not be made at " + numberText(
                                  static_cast<float>(sampleRate_), false) + " Hz: its instantiate returned nothing");
    }
    connectAll();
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

void Lv2Plugin::prepare(double sampleRate, int maxBlockFrames) {
    if (sampleRate == sampleRate_ && maxBlockFrames == maxBlockFrames_) {
        return;
    }
    // The rate and the block bound go to the plug-in when it is made; the control
    // values are the host's and carry over to the new instance.
    lilv_instance_free(instance_);
    instance_ = nullptr;
    sampleRate_ = sampleRate;
    maxBlockFrames_ = maxBlockFrames;
    makeBuffers();
    instantiate();
}

ParameterInfo Lv2Plugin::parameterInfo(int index) const {
    return ports_.at(controls_.at(static_cast<size_t>(index))).control;
}

float Lv2Plugin::parameter(int index) const { return values_[controls_.at(static_cast<size_t>(index))]; }

void Lv2Plugin::setParameter(int index, float value) { values_[controls_.at(static_cast<size_t>(index))] = value; }

std::string Lv2Plugin::parameterDisplay(int index) const {
    const ParameterInfo& info = ports_.at(controls_.at(static_cast<size_t>(index))).control;
    const float value = parameter(index);
    for (const ScalePoint& point : info.scalePoints) {
        if (point.value == value) {
            return point.label;
        }
    }
    return numberText(value, info.integer);
}

void Lv2Plugin::setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
    auto& plugin = *static_cast<Lv2Plugin*>(self);
    Lv2World& world = Lv2World::get();
    float number = 0.0f;
    if (type == world.urid(LV2_ATOM__Float) && size == sizeof(float)) {
        std::memcpy(&number, value, sizeof number);
    } else if (type == world.urid(LV2_ATOM__Double) && size == sizeof(double)) {
        double wide;
        std::memcpy(&wide, value, sizeof wide);
        number = static_cast<float>(wide);
    } else if ((type == world.urid(LV2_ATOM__Int) || type == world.urid(LV2_ATOM__Bool)) && size == sizeof(int32_t)) {
        int32_t whole;
        std::memcpy(&whole, value, sizeof whole);
        number = static_cast<float>(whole);
    } else if (type == world.urid(LV2_ATOM__Long) && size == sizeof(int64_t)) {
        int64_t whole;
        std::memcpy(&whole, value, sizeof whole);
        number = static_cast<float>(whole);
    } else {
        return;  // not a number a control port can hold
    }
    for (uint32_t index : plugin.controls_) {
        if (plugin.ports_[index].control.symbol == symbol) {
            plugin.values_[index] = number;
        }
    }
}

void Lv2Plugin::selectProgram(int index) {
    Lv2World& world = Lv2World::get();
    const Lv2PresetInfo& preset = presets_.at(static_cast<size_t>(index));
    LilvNode* node = lilv_new_uri(world.world(), preset.uri.c_str());
    LilvState* state = lilv_state_new_from_world(world.world(), world.map(), node);
    lilv_node_free(node);
    if (state == nullptr) {
        throw PluginLoadError("preset \"" + preset.label + "\" of <" + uri_ + "> could not be read");
    }
    lilv_state_restore(state, instance_, &Lv2Plugin::setPortValue, this, 0, features_.data());
    lilv_state_free(state);
    currentPreset_ = index;
}

int Lv2Plugin::latency() const {
    if (latencyPort_ < 0) {
        return 0;
    }
    const float frames = values_[static_cast<size_t>(latencyPort_)];
    // The port is a float; what no delay line could be reads as none, and the
    // caller judges what is plausible.
    if (!std::isfinite(frames) || frames < 0.0f || frames > 2.0e9f) {
        return frames > 0.0f ? INT32_MAX : 0;
    }
    return static_cast<int>(std::lround(frames));
}

void Lv2Plugin::activate() {
    lilv_instance_activate(instance_);
    active_ = true;
}

void Lv2Plugin::deactivate() {
    lilv_instance_deactivate(instance_);
    active_ = false;
}

void Lv2Plugin::process(const float* const* inputs, float* const* outputs, int frames) {
    for (size_t channel = 0; channel < audioInputs_.size(); ++channel) {
        std::copy_n(inputs[channel], frames, audioBuffers_[channel].data());
    }
    resetEventBuffers();
    lilv_instance_run(instance_, static_cast<uint32_t>(frames));
    for (size_t channel = 0; channel < audioOutputs_.size(); ++channel) {
        const auto* result = static_cast<const float*>(portBuffer(audioOutputs_[channel]));
        std::copy_n(result, frames, outputs[channel]);
    }
}
