/*
 * Hosts the built LV2 bundle directly on lilv and renders the same input through the VST binary
 * for a bitwise comparison. One Lv2World, made on first use, owns the lilv data and the URI map
 * that every Lv2Instance relies on. An instance is driven in a fixed order: connectControls, then
 * control values or a preset, then activate, then run or render. Control values live in the
 * instance's own array, which the plug-in reads and writes through connected pointers, while audio
 * buffers are connected anew for each block.
 */
#include "lv2_test_host.h"

#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

constexpr const char* kPluginUri = "urn:quillvane:ombrelux";

// Takes over the node and frees it. The text is copied first because lilv's string belongs to the
// node; a null node gives an empty string.
std::string nodeText(LilvNode* node) {
    std::string text = node ? lilv_node_as_string(node) : "";
    lilv_node_free(node);
    return text;
}

}  // namespace

// Both channels share the swell and the bursts but differ in pitch and phase, and the hiss is
// added on the left and subtracted on the right, so swapped channels cannot pass unnoticed. The
// loud stretches reach about 1.4, beyond full scale.
StereoSignal testSignal(size_t frames) {
    StereoSignal signal(frames);
    uint32_t noise = 12345;
    const size_t silenceFrom = frames * 3 / 4;
    for (size_t i = 0; i < silenceFrom; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        // Rises in a straight line from 0 at frame 0 to 1 at frame 2000, then stays there.
        const double swell = std::min(1.0, static_cast<double>(i) / 2000.0);
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
        const double burst = (i / 1500) % 3 == 1 ? 1.4 : 0.6;
        signal.left[i] = static_cast<float>(burst * swell * std::sin(2.0 * M_PI * 220.0 * t) + hiss);
        signal.right[i] = static_cast<float>(burst * swell * std::sin(2.0 * M_PI * 331.0 * t + 0.5) - hiss);
    }
    return signal;
}

Lv2World& Lv2World::instance() {
    static Lv2World world;
    return world;
}

// Loads this one bundle and does not search the installed plug-ins, so what else is on the machine
// plays no part.
Lv2World::Lv2World() {
    // The map keeps the address of this object, which holds because the single static instance
    // never moves.
    map_.handle = this;
    map_.map = &Lv2World::mapUri;
    world_ = lilv_world_new();
    // The closing slash is required: lilv takes a bundle's URI as that of a folder.
    LilvNode* bundle = lilv_new_file_uri(world_, nullptr, OMBRELUX_LV2_BUNDLE "/");
    lilv_world_load_bundle(world_, bundle);
    lilv_node_free(bundle);
    LilvNode* uri = lilv_new_uri(world_, kPluginUri);
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
    lilv_node_free(uri);
}

// The plug-in belongs to the world and goes with it, so plugin_ is not freed separately.
Lv2World::~Lv2World() {
    lilv_world_free(world_);
}

// Numbers URIs in the order they are first seen, starting at 1 because LV2 reserves 0 for "no
// URID". The first URI gets 1, the second 2, and asking for the first again gives 1. Entries are
// never removed or reordered, so a number stays valid as long as the world lives.
LV2_URID Lv2World::mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    auto& mapped = static_cast<Lv2World*>(handle)->mapped_;
    const auto found = std::find(mapped.begin(), mapped.end(), uri);
    if (found != mapped.end()) return static_cast<LV2_URID>(found - mapped.begin() + 1);
    mapped.emplace_back(uri);
    return static_cast<LV2_URID>(mapped.size());
}

// Needs a plug-in that was found. Although const, it adds the presets' data to the shared world.
std::vector<PresetInfo> Lv2World::presets() const {
    std::vector<PresetInfo> presets;
    LilvNode* presetClass = lilv_new_uri(world_, LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri(world_, LILV_NS_RDFS "label");
    LilvNodes* related = lilv_plugin_get_related(plugin_, presetClass);
    LILV_FOREACH (nodes, i, related) {
        const LilvNode* preset = lilv_nodes_get(related, i);
        // Fetches the files that the preset refers to; a label kept there cannot be found before
        // this.
        lilv_world_load_resource(world_, preset);
        // Both texts are copied, so they outlive the nodes freed below. A preset without a label
        // gets an empty one.
        presets.push_back({lilv_node_as_uri(preset), nodeText(lilv_world_get(world_, preset, label, nullptr))});
    }
    lilv_nodes_free(related);
    lilv_node_free(label);
    lilv_node_free(presetClass);
    return presets;
}

// Throws on an unknown symbol, so a misspelt name cannot reach another port. The node is freed
// before that check and does not leak.
uint32_t Lv2World::portIndex(const std::string& symbol) const {
    LilvNode* node = lilv_new_string(world_, symbol.c_str());
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin_, node);
    lilv_node_free(node);
    if (!port) throw std::invalid_argument("no port " + symbol);
    return lilv_port_get_index(plugin_, port);
}

const char* layoutName(BufferLayout layout) {
    switch (layout) {
        case BufferLayout::Separate: return "separate";
        case BufferLayout::InPlace: return "in place";
        case BufferLayout::LeftInRightOut: return "left in = right out";
        case BufferLayout::Crossed: return "crossed";
    }
    return "";
}

// Without the plug-in the object stays empty, and if lilv cannot make the instance instance_ is
// null; ok() reports both. No host features are passed. ports_ gets its final size here, which
// keeps the pointers handed out later valid.
Lv2Instance::Lv2Instance(double rate) {
    Lv2World& world = Lv2World::instance();
    if (!world.plugin()) return;
    instance_ = lilv_plugin_instantiate(world.plugin(), rate, nullptr);
    ports_.assign(lilv_plugin_get_num_ports(world.plugin()), 0.0f);
}

Lv2Instance::~Lv2Instance() {
    if (!instance_) return;
    // LV2 allows deactivation only after activation, so an instance that was never switched on, or
    // is already off, is just freed.
    if (active_) lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
}

// Must come before the first run, and before setControl or applyPreset, because it overwrites the
// stored values with the defaults.
void Lv2Instance::connectControls() {
    const LilvPlugin* plugin = Lv2World::instance().plugin();
    std::vector<float> defaults(ports_.size(), 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    LilvNode* controlClass = lilv_new_uri(Lv2World::instance().world(), LILV_URI_CONTROL_PORT);
    for (uint32_t index = 0; index < ports_.size(); ++index) {
        // Audio ports are left out here; run connects them.
        if (!lilv_port_is_a(plugin, lilv_plugin_get_port_by_index(plugin, index), controlClass)) continue;
        // lilv reports NaN for a port without a default, and such a port starts at 0.
        ports_[index] = std::isnan(defaults[index]) ? 0.0f : defaults[index];
        lilv_instance_connect_port(instance_, index, &ports_[index]);
    }
    lilv_node_free(controlClass);
}

// The plug-in sees the new value at its next run, since it reads this storage through the
// connected pointer.
void Lv2Instance::setControl(const std::string& symbol, float value) {
    ports_.at(Lv2World::instance().portIndex(symbol)) = value;
}

// For an output port such as the latency this is what the plug-in last wrote, so it means
// something only once the plug-in has run.
float Lv2Instance::control(const std::string& symbol) const {
    return ports_.at(Lv2World::instance().portIndex(symbol));
}

// Called by lilv for each value in a preset; `self` is the instance that applyPreset passed along.
void Lv2Instance::setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
    auto& instance = *static_cast<Lv2Instance*>(self);
    LV2_URID_Map* map = Lv2World::instance().urids();
    // The type number can be compared because applyPreset gives lilv this same map. A double or an
    // integer is refused, not converted.
    if (type != map->map(map->handle, LV2_ATOM__Float) || size != sizeof(float)) {
        throw std::runtime_error(std::string("preset value of ") + symbol + " is not a float");
    }
    float v;
    // An untyped pointer promises no alignment for a float, so the bytes are copied out.
    std::memcpy(&v, value, sizeof v);
    instance.setControl(symbol, v);
}

// Reads the preset from what the shared world already holds; presets() is what loads the presets'
// own data into it.
void Lv2Instance::applyPreset(const std::string& uri) {
    Lv2World& world = Lv2World::instance();
    LilvNode* node = lilv_new_uri(world.world(), uri.c_str());
    LilvState* state = lilv_state_new_from_world(world.world(), world.urids(), node);
    lilv_node_free(node);
    if (!state) throw std::runtime_error("preset " + uri + " not found");
    // The values arrive through setPortValue during this call, so the state can be freed right
    // after.
    lilv_state_restore(state, instance_, &Lv2Instance::setPortValue, this, 0, nullptr);
    lilv_state_free(state);
}

// The flag tells the destructor whether it still has to deactivate.
void Lv2Instance::activate() {
    lilv_instance_activate(instance_);
    active_ = true;
}

void Lv2Instance::deactivate() {
    lilv_instance_deactivate(instance_);
    active_ = false;
}

// Each block starts at another address, so all four ports are connected again before every run.
// The const_cast only satisfies lilv's untyped pointer parameter; in a shared layout the input
// memory is overwritten through the output port.
void Lv2Instance::run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, uint32_t frames) {
    Lv2World& world = Lv2World::instance();
    lilv_instance_connect_port(instance_, world.portIndex("in_left"), const_cast<float*>(inLeft));
    lilv_instance_connect_port(instance_, world.portIndex("in_right"), const_cast<float*>(inRight));
    lilv_instance_connect_port(instance_, world.portIndex("out_left"), outLeft);
    lilv_instance_connect_port(instance_, world.portIndex("out_right"), outRight);
    lilv_instance_run(instance_, frames);
}

// Expects connected controls and an activated instance, and at least one block length above zero.
// With 100 frames and blocks {64, 1} the runs are 64, 1 and 35 frames long.
StereoSignal Lv2Instance::render(const StereoSignal& input, const std::vector<uint32_t>& blocks, BufferLayout layout) {
    // Two working buffers, A and B, that start as the inputs; the layout says
    // which of them also receives which output.
    StereoSignal a = input;  // a.left: buffer A, a.right: buffer B
    std::vector<float> extraLeft(input.frames()), extraRight(input.frames());
    float* bufferA = a.left.data();
    float* bufferB = a.right.data();
    float* outLeft = extraLeft.data();
    float* outRight = extraRight.data();
    // Redirecting an output pointer is all that sets the layouts apart. LeftInRightOut moves only
    // the right output, so the left one keeps its own buffer.
    switch (layout) {
        case BufferLayout::Separate: break;
        case BufferLayout::InPlace: outLeft = bufferA; outRight = bufferB; break;
        case BufferLayout::LeftInRightOut: outRight = bufferA; break;
        case BufferLayout::Crossed: outLeft = bufferB; outRight = bufferA; break;
    }
    size_t position = 0;
    for (size_t block = 0; position < input.frames(); ++block) {
        const size_t length = std::min<size_t>(blocks[block % blocks.size()], input.frames() - position);
        run(bufferA + position, bufferB + position, outLeft + position, outRight + position,
            static_cast<uint32_t>(length));
        position += length;
    }
    // With Crossed the left output ends up in a.right, so the result is copied through the
    // pointers and not taken from `a` by name.
    StereoSignal output(input.frames());
    std::copy(outLeft, outLeft + input.frames(), output.left.begin());
    std::copy(outRight, outRight + input.frames(), output.right.begin());
    return output;
}

// The rate and block size are set before resume switches the effect on. Renders must keep to
// blocks of at most 4096 frames.
VstReference::VstReference(float rate) : effect_(std::filesystem::path(OMBRELUX_PLUGIN_PATH)) {
    effect_.setSampleRate(rate);
    effect_.setBlockSize(4096);
    effect_.resume();
}

StereoSignal VstReference::render(const StereoSignal& input, size_t block) {
    StereoSignal output(input.frames());
    // With the default block, 1000 frames run as 512 and 488. A block of 0 would never advance.
    for (size_t position = 0; position < input.frames(); position += block) {
        const size_t length = std::min(block, input.frames() - position);
        float* inputs[2] = {const_cast<float*>(input.left.data() + position),
                            const_cast<float*>(input.right.data() + position)};
        float* outputs[2] = {output.left.data() + position, output.right.data() + position};
        effect_.processReplacing(inputs, outputs, static_cast<VstInt32>(length));
    }
    return output;
}

::testing::AssertionResult sameBits(const StereoSignal& expected, const StereoSignal& actual) {
    // Checked first, because the loop indexes both signals by the expected length.
    if (expected.frames() != actual.frames()) return ::testing::AssertionFailure() << "lengths differ";
    for (size_t i = 0; i < expected.frames(); ++i) {
        for (int channel = 0; channel < 2; ++channel) {
            const float e = channel == 0 ? expected.left[i] : expected.right[i];
            const float a = channel == 0 ? actual.left[i] : actual.right[i];
            // Compares bytes because == would accept 0.0 for -0.0 and reject a NaN equal to
            // itself. Going frame by frame, left before right, the report names the earliest
            // difference in time.
            if (std::memcmp(&e, &a, sizeof e) != 0) {
                return ::testing::AssertionFailure() << (channel == 0 ? "left" : "right") << " frame " << i
                                                     << ": expected " << e << ", got " << a;
            }
        }
    }
    return ::testing::AssertionSuccess();
}
