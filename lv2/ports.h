// What an LV2 host sees of the effect: its ports. The control ports' symbols,
// names and ranges are the parameter table's.
#pragma once

#include <array>
#include <cstdint>

#include "core/parameters.h"

enum class PortKind { AudioInput, AudioOutput, Control, Latency };

struct PortInfo {
    const char* symbol;
    const char* name;
    PortKind kind;
    int32_t channel;    // audio ports: 0 left, 1 right
    int32_t parameter;  // control ports: the ParameterIndex they set
};

// Sessions store port symbols, and automation the port indices: once released,
// this order and these symbols are frozen. The five parameters of the first
// release sit between the audio ports and the latency; any later ones follow it.
constexpr int32_t kParamsBeforeLatency = 5;
constexpr uint32_t kPortCount = 4 + kNumParams + 1;

constexpr PortInfo controlPort(int32_t parameter) {
    return {kParameters[parameter].symbol, kParameters[parameter].portName, PortKind::Control, -1, parameter};
}

constexpr std::array<PortInfo, kPortCount> portList() {
    std::array<PortInfo, kPortCount> ports{{
        {"in_left", "Left in", PortKind::AudioInput, 0, -1},
        {"in_right", "Right in", PortKind::AudioInput, 1, -1},
        {"out_left", "Left out", PortKind::AudioOutput, 0, -1},
        {"out_right", "Right out", PortKind::AudioOutput, 1, -1},
    }};
    uint32_t next = 4;
    for (int32_t parameter = 0; parameter < kParamsBeforeLatency; ++parameter) ports[next++] = controlPort(parameter);
    ports[next++] = {"latency", "Latency", PortKind::Latency, -1, -1};
    for (int32_t parameter = kParamsBeforeLatency; parameter < kNumParams; ++parameter)
        ports[next++] = controlPort(parameter);
    return ports;
}
constexpr std::array<PortInfo, kPortCount> kPorts = portList();

static_assert(kPorts[4].parameter == kParamType && kPorts[8].parameter == kParamMaster &&
              kPorts[9].kind == PortKind::Latency);
