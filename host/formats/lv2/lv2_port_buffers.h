// The host's memory for an LV2 plug-in's ports other than audio: a float per
// control port (inputs at their defaults), a silent buffer per CV port, and an
// atom sequence per event port, emptied before each run.
#pragma once

#include <cstdint>
#include <vector>

#include "host/formats/lv2/lv2_instance.h"
#include "host/formats/lv2/lv2_ports.h"

class Lv2PortBuffers {
public:
    Lv2PortBuffers(const std::vector<Lv2PortInfo>& ports, int maxBlockFrames);

    /// A control port's value.
    float& value(uint32_t port) { return values_[port]; }
    float value(uint32_t port) const { return values_[port]; }
    /// Null for audio ports and ports of unknown kinds.
    void* buffer(uint32_t port);
    /// Connects every port but the audio ones to its memory.
    void connectAll(Lv2Instance& instance);
    /// No events in the next run: input sequences emptied, output room restored.
    void resetEvents();
    /// Appends a MIDI message at `frame` of the next run to an event input's
    /// sequence, after those already there; left out when the buffer is full.
    void addMidiEvent(uint32_t port, long frame, const uint8_t (&midi)[3]);

private:
    std::vector<Lv2PortKind> kinds_;  // by port index
    std::vector<float> values_;                        // by port index
    std::vector<std::vector<float>> cvBuffers_;        // by port index (empty unless a CV port)
    std::vector<std::vector<uint64_t>> eventBuffers_;  // by port index (empty unless an event port)
    uint32_t sequenceType_ = 0;
    uint32_t chunkType_ = 0;
    uint32_t midiType_ = 0;
};
