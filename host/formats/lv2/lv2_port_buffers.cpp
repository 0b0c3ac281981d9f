/*
 * Owns the memory an LV2 plug-in reads and writes through its non-audio ports, in tables addressed
 * by port index. The constructor sizes them once and they never grow afterwards, so the addresses
 * connectAll gives the instance stay good for this object's life. Before each run resetEvents puts
 * the event buffers back to their starting form, and addMidiEvent then appends to the inputs; the
 * other order would wipe out the messages.
 */
#include "host/formats/lv2/lv2_port_buffers.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>

#include <algorithm>
#include <iterator>

#include "host/formats/lv2/lv2_world.h"

namespace {
// Room for the events a plug-in may write per block; what this host never reads.
constexpr size_t kEventBufferBytes = 8192;
}  // namespace

Lv2PortBuffers::Lv2PortBuffers(const std::vector<Lv2PortInfo>& ports, int maxBlockFrames)
    : kinds_(ports.size()),
      values_(ports.size(), 0.0f),
      cvBuffers_(ports.size()),
      eventBuffers_(ports.size()),
      sequenceType_(Lv2World::get().urid(LV2_ATOM__Sequence)),
      chunkType_(Lv2World::get().urid(LV2_ATOM__Chunk)),
      midiType_(Lv2World::get().urid(LV2_MIDI__MidiEvent)) {
    // At least one frame, since a negative count cast to size_t would ask for an enormous
    // allocation.
    const auto frames = static_cast<size_t>(std::max(1, maxBlockFrames));
    for (const Lv2PortInfo& port : ports) {
        kinds_[port.index] = port.kind;
        switch (port.kind) {
            case Lv2PortKind::ControlInput: values_[port.index] = port.control.defaultValue; break;
            case Lv2PortKind::CvInput:
            case Lv2PortKind::CvOutput: cvBuffers_[port.index].assign(frames, 0.0f); break;
            case Lv2PortKind::EventInput:
            case Lv2PortKind::EventOutput:
                // Counted in 64-bit words, 8192 / 8 = 1024, because atoms need 8-byte alignment.
                eventBuffers_[port.index].assign(kEventBufferBytes / sizeof(uint64_t), 0);
                break;
            default: break;
        }
    }
    resetEvents();
}

void* Lv2PortBuffers::buffer(uint32_t port) {
    switch (kinds_.at(port)) {
        case Lv2PortKind::ControlInput:
        case Lv2PortKind::ControlOutput: return &values_[port];
        case Lv2PortKind::CvInput:
        case Lv2PortKind::CvOutput: return cvBuffers_[port].data();
        case Lv2PortKind::EventInput:
        case Lv2PortKind::EventOutput: return eventBuffers_[port].data();
        default: return nullptr;
    }
}

void Lv2PortBuffers::connectAll(Lv2Instance& instance) {
    for (uint32_t port = 0; port < kinds_.size(); ++port) {
        if (!isAudio(kinds_[port])) instance.connect(port, buffer(port));
    }
}

void Lv2PortBuffers::resetEvents() {
    for (size_t port = 0; port < kinds_.size(); ++port) {
        auto& buffer = eventBuffers_[port];
        if (buffer.empty()) continue;
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(buffer.data());
        if (kinds_[port] == Lv2PortKind::EventInput) {
            sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
            sequence->atom.type = sequenceType_;
            sequence->body.unit = 0;
            sequence->body.pad = 0;
        } else {
            // An output starts as a chunk whose size tells the plug-in how much it may write after
            // the header: 8192 - 8 = 8184 bytes. The plug-in overwrites this size, so it is set
            // again for each run.
            sequence->atom.size = static_cast<uint32_t>(buffer.size() * sizeof(uint64_t) - sizeof(LV2_Atom));
            sequence->atom.type = chunkType_;
        }
    }
}

// Events are not sorted here, so callers add them in frame order, as an LV2 sequence requires.
void Lv2PortBuffers::addMidiEvent(uint32_t port, long frame, const uint8_t (&midi)[3]) {
    auto& buffer = eventBuffers_.at(port);
    if (buffer.empty()) return;
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(buffer.data());
    const uint32_t size = sizeof midi;
    const uint32_t used = sizeof(LV2_Atom) + sequence->atom.size;
    const uint32_t needed = lv2_atom_pad_size(sizeof(LV2_Atom_Event) + size);
    // After a reset an input uses 8 + 8 = 16 bytes, and a message takes 16 + 3 padded to 24, so
    // 340 fit. A freshly reset output already counts as full, so nothing is added to it.
    if (used + needed > buffer.size() * sizeof(uint64_t)) return;
    auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<char*>(buffer.data()) + used);
    event->time.frames = frame;
    event->body.size = size;
    event->body.type = midiType_;
    std::copy(std::begin(midi), std::end(midi), reinterpret_cast<uint8_t*>(event + 1));
    sequence->atom.size += needed;
}
