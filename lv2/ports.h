// What an LV2 host sees of the effect: its URI and its ports.
#pragma once

#include <cstdint>

#include "core/parameters.h"

/// The plug-in's URI. Sessions store it: it never changes.
constexpr const char* kPluginUri = "urn:quillvane:ombrelux";
/// Factory preset URIs are this followed by a slug of the program's name.
constexpr const char* kPresetUriPrefix = "urn:quillvane:ombrelux:preset:";

enum class PortKind { AudioInput, AudioOutput, Control, Latency };

struct PortInfo {
    const char* symbol;
    const char* name;
    PortKind kind;
    int32_t channel;    // audio ports: 0 left, 1 right
    int32_t parameter;  // control ports: the ParameterIndex they set
};

// Sessions store port symbols, and automation the port indices: once released,
// this order and these symbols are frozen. New ports may only be appended.
constexpr PortInfo kPorts[] = {
    {"in_left", "Left in", PortKind::AudioInput, 0, -1},
    {"in_right", "Right in", PortKind::AudioInput, 1, -1},
    {"out_left", "Left out", PortKind::AudioOutput, 0, -1},
    {"out_right", "Right out", PortKind::AudioOutput, 1, -1},
    {"type", "Type", PortKind::Control, -1, kParamType},
    {"gain", "Gain", PortKind::Control, -1, kParamGain},
    {"edge", "Edge", PortKind::Control, -1, kParamEdge},
    {"bias", "Bias", PortKind::Control, -1, kParamBias},
    {"master", "Master (-140 to 0 dB)", PortKind::Control, -1, kParamMaster},
    {"latency", "Latency", PortKind::Latency, -1, -1},
};
constexpr uint32_t kPortCount = sizeof(kPorts) / sizeof(kPorts[0]);

constexpr bool eachParameterHasOneControlPort() {
    for (int32_t parameter = 0; parameter < kNumParams; ++parameter) {
        int ports = 0;
        for (const PortInfo& port : kPorts) ports += port.kind == PortKind::Control && port.parameter == parameter;
        if (ports != 1) return false;
    }
    return true;
}
static_assert(eachParameterHasOneControlPort());
