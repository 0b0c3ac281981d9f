// The VST 2.4 event records a host hands to effProcessEvents before a process
// call: a list of pointers to MIDI events, each stamped with its frame in the call.
#pragma once

#include "vst/aeffect.h"

constexpr VstInt32 kVstMidiType = 1;
/// The event is played as it arrives (live input), not from a sequencer track.
constexpr VstInt32 kVstMidiEventIsRealtime = 1;

struct VstMidiEvent {
    VstInt32 type = kVstMidiType;
    VstInt32 byteSize = 32;  // of this record
    VstInt32 deltaFrames = 0;
    VstInt32 flags = 0;
    VstInt32 noteLength = 0;  // 0: unknown
    VstInt32 noteOffset = 0;
    char midiData[4] = {};  // status, two data bytes, 0
    char detune = 0;
    char noteOffVelocity = 0;
    char reserved1 = 0;
    char reserved2 = 0;
};
static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent must have the layout plug-ins expect");

/// The list: its count, a reserved word, then that many pointers. The format
/// declares two and lets hosts allocate more; this host's room is fixed.
template <int Capacity>
struct VstEventList {
    VstInt32 numEvents = 0;
    VstIntPtr reserved = 0;
    VstMidiEvent* events[Capacity] = {};
};
