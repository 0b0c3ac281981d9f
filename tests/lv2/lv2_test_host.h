// A small LV2 host on lilv for the tests: it loads the built bundle the way hosts
// do, applies presets through lilv's state API and drives one instance through
// the plug-in's descriptor; and the VST plug-in, loaded from its binary, as the
// reference every LV2 render must match bit for bit.
#pragma once

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/formats/vst2/vst2_instance.h"

struct StereoSignal {
    std::vector<float> left;
    std::vector<float> right;
    explicit StereoSignal(size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
    size_t frames() const { return left.size(); }
};

/// A few notes with a slow swell, a loud burst, some noise and a stretch of silence
/// after which the filters decay into the subnormal range.
StereoSignal testSignal(size_t frames);

struct PresetInfo {
    std::string uri;
    std::string label;
};

/// The lilv world with the built bundle loaded, shared by all tests.
class Lv2World {
public:
    static Lv2World& instance();

    LilvWorld* world() const { return world_; }
    /// Null when the bundle does not hold our plug-in.
    const LilvPlugin* plugin() const { return plugin_; }
    std::vector<PresetInfo> presets() const;
    uint32_t portIndex(const std::string& symbol) const;
    LV2_URID_Map* urids() { return &map_; }

private:
    Lv2World();
    ~Lv2World();
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri);

    LilvWorld* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    std::vector<std::string> mapped_;
    LV2_URID_Map map_{};
};

/// How a host hands the audio buffers to `run`.
enum class BufferLayout {
    Separate,        // four buffers of their own
    InPlace,         // left output in the left input, right in the right
    LeftInRightOut,  // the left input's buffer also receives the right output
    Crossed,         // each input's buffer receives the other channel's output
};
const char* layoutName(BufferLayout layout);

/// One instance of the plug-in, with storage for its control and latency ports.
class Lv2Instance {
public:
    explicit Lv2Instance(double rate = 44100.0);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool ok() const { return instance_ != nullptr; }
    LilvInstance* raw() const { return instance_; }

    /// Connects every control port and the latency port to this object's storage,
    /// holding the ports' defaults.
    void connectControls();
    void setControl(const std::string& symbol, float value);
    float control(const std::string& symbol) const;
    /// Writes the preset's values into the control ports, through lilv_state_restore.
    void applyPreset(const std::string& uri);

    void activate();
    void deactivate();
    /// Connects the four audio ports to these buffers and runs.
    void run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, uint32_t frames);

    /// Renders `input` in blocks whose lengths cycle through `blocks`, with the
    /// buffers laid out as `layout` says.
    StereoSignal render(const StereoSignal& input, const std::vector<uint32_t>& blocks,
                        BufferLayout layout = BufferLayout::Separate);

private:
    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);

    LilvInstance* instance_ = nullptr;
    std::vector<float> ports_;  // by port index; audio ports unused
    bool active_ = false;
};

/// The VST plug-in from its binary, started and switched on at `rate`.
class VstReference {
public:
    explicit VstReference(float rate = 44100.0f);
    Vst2Instance& effect() { return effect_; }
    /// Renders `input` in blocks of up to `block` frames.
    StereoSignal render(const StereoSignal& input, size_t block = 512);

private:
    Vst2Instance effect_;
};

/// Whether two renders hold the same bits; on the first difference, where.
::testing::AssertionResult sameBits(const StereoSignal& expected, const StereoSignal& actual);
