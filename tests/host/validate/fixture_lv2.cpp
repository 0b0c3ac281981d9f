// A small LV2 plug-in on the fixtures' shared delay with a gain, a connection-
// optional drive and a latency port; its bundle (fixture_lv2.ttl.in) gives it three
// presets. Built once as it is and once per fault, each FAULT_* definition adding
// one fault that one check of `validate` exists to find: the shared ones in
// fixture_core.h, and those only LV2 hosts meet here.
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <vector>

#include "fixture_core.h"

namespace {

// kNotes exists only where the bundle describes it (FAULT_ALLOCATES_ON_NOTE).
enum Port : uint32_t { kInLeft, kInRight, kOutLeft, kOutRight, kGain, kDrive, kLatency, kNotes, kPortCount };

struct Lv2Fixture {
    fixture::Core core;
    const float* inputs[fixture::kChannels] = {};
    float* outputs[fixture::kChannels] = {};
    float* gain = nullptr;
    const float* drive = nullptr;  // optional: null when the host leaves it unconnected
    float* latency = nullptr;
    float gainAtStart = 0.0f;
#ifdef FAULT_ALLOCATES_ON_NOTE
    const LV2_Atom_Sequence* notes = nullptr;
    std::vector<float> voice;  // made afresh for every note-on, in run
#endif
#ifdef FAULT_SLOW_CHANGES
    float lastGain = 0.5f;
#endif
#ifdef FAULT_ALLOCATES_AT_START
    std::vector<float> lazyTable;  // built on the first run at the default gain, which no preset sets
#endif
};

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
#ifdef FAULT_CRASHES_ON_LOAD
    std::raise(SIGSEGV);
#endif
    auto* f = new Lv2Fixture;
    f->core.rate = static_cast<float>(rate);
    return f;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    auto& f = *static_cast<Lv2Fixture*>(handle);
    switch (port) {
        case kInLeft:
        case kInRight: f.inputs[port - kInLeft] = static_cast<const float*>(data); break;
        case kOutLeft:
        case kOutRight: f.outputs[port - kOutLeft] = static_cast<float*>(data); break;
        case kGain: f.gain = static_cast<float*>(data); break;
        case kDrive: f.drive = static_cast<const float*>(data); break;
        case kLatency: f.latency = static_cast<float*>(data); break;
#ifdef FAULT_ALLOCATES_ON_NOTE
        case kNotes: f.notes = static_cast<const LV2_Atom_Sequence*>(data); break;
#endif
        default: break;
    }
}

void activate(LV2_Handle handle) {
    [[maybe_unused]] auto& f = *static_cast<Lv2Fixture*>(handle);
#ifdef FAULT_READS_PORTS_ON_ACTIVATE
    f.gainAtStart = *f.gain;  // the host may activate before connecting anything
#endif
#ifndef FAULT_ACTIVATE_KEEPS_STATE
    f.core.clear();
#endif
}

void run(LV2_Handle handle, uint32_t frames) {
    auto& f = *static_cast<Lv2Fixture*>(handle);
#ifdef FAULT_WRITES_CONTROL
    if (*f.gain > 0.9f) *f.gain = 0.9f;  // the port is the host's memory
#endif
#ifdef FAULT_NEEDS_OPTIONAL_PORT
    const float drive = *f.drive;
#else
    const float drive = f.drive != nullptr ? *f.drive : 1.0f;
#endif
#ifdef FAULT_CRASHES_ON_INFINITE_CONTROL
    if (std::isinf(*f.gain)) std::raise(SIGSEGV);
#endif
    f.core.gain = *f.gain * drive;
#ifdef FAULT_SLOW_CHANGES
    if (*f.gain != f.lastGain) usleep(fixture::kChangeMicroseconds);
    f.lastGain = *f.gain;
#endif
#ifdef FAULT_ALLOCATES_AT_START
    if (*f.gain == 0.5f && f.lazyTable.empty()) f.lazyTable.assign(256, 0.0f);
#endif
#ifdef FAULT_LATENCY_VALUE
    *f.latency = FAULT_LATENCY_VALUE;
#else
    *f.latency = static_cast<float>(fixture::kDelay);
#endif
#ifdef FAULT_ALLOCATES_ON_NOTE
    // Any three-byte event with a note-on status: the port takes only MIDI.
    LV2_ATOM_SEQUENCE_FOREACH (f.notes, event) {
        const auto* midi = reinterpret_cast<const uint8_t*>(event + 1);
        if (event->body.size == 3 && (midi[0] & 0xf0) == 0x90 && midi[2] > 0) f.voice.assign(64, 0.0f);
    }
#endif
    fixture::process(f.core, f.inputs, f.outputs, static_cast<int>(frames));
#ifdef FAULT_CONSTANT_OUTPUT
    for (float* channel : f.outputs) std::fill_n(channel, frames, FAULT_CONSTANT_OUTPUT);
#endif
}

void cleanup(LV2_Handle handle) { delete static_cast<Lv2Fixture*>(handle); }

const void* extensionData(const char*) {
#ifdef FAULT_ANSWERS_JUNK
    static const int kSomething = 1;
    return &kSomething;
#else
    return nullptr;
#endif
}

const LV2_Descriptor kDescriptor = {FIXTURE_URI, instantiate, connectPort, activate, run, nullptr, cleanup,
                                    extensionData};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
