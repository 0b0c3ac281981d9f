// What an LV2 plug-in's description says about its ports, read through lilv once
// for everything that drives the plug-in.
#pragma once

#include <lilv/lilv.h>

#include <cstdint>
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
    /// lv2:sampleRate: the declared minimum and maximum are fractions of the sample
    /// rate (0.5 is Nyquist); the default and the values written are in hertz.
    bool rangeInRates = false;
    ParameterInfo control;  // symbol and name for every port; the rest for controls, as declared
};

/// The control as a host running at `sampleRate` offers it: a range declared in
/// fractions of the rate scaled to that rate.
ParameterInfo controlAtRate(const Lv2PortInfo& port, double sampleRate);

struct Lv2PortList {
    std::vector<Lv2PortInfo> ports;  // by index
    int latencyPort = -1;            // the output control designated lv2:latency
    int midiInput = -1;              // the first event input that supports midi:MidiEvent
};

/// Throws `PluginLoadError` when lilv could not read the ports the description
/// names, and for a port this host cannot connect: of an unknown kind
/// and not optional, or neither input nor output.
Lv2PortList readLv2Ports(const LilvPlugin* plugin);

inline bool isAudio(Lv2PortKind kind) { return kind == Lv2PortKind::AudioInput || kind == Lv2PortKind::AudioOutput; }

/// The delay a latency port's value gives, in whole frames: what no delay line
/// could be (negative, NaN) reads as none, and an absurd figure as the largest.
int lv2LatencyFrames(float portValue);
