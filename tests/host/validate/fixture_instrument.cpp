// A small VST 2.4 instrument written straight on the effect record: silent until
// a note comes, then a sine at the pitch of the last note held (by key or by the
// sustain pedal), each note taken at its frame. Built once as it is, and once allocating on every note-on, a
// fault only an instrument given notes shows.
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include "host/formats/vst2/vst2_events.h"
#include "vst/aeffect.h"

namespace {

constexpr int kKeys = 128;
// Events beyond this many before one process call are dropped by effProcessEvents.
constexpr int kMostPending = 64;

// The note state behind one voice. A key counts as down while it is in `held`, or in `sustained`
// when it was released with the pedal down.
struct Instrument {
    AEffect record{};
    float rate = 44100.0f;
    bool held[kKeys] = {};
    bool sustained[kKeys] = {};
    bool pedal = false;
    int lastKey = -1;
    double phase = 0.0;
    // Entries from pendingCount on hold nothing meaningful.
    VstMidiEvent pending[kMostPending];  // for the next process call, each at its frame
    int pendingCount = 0;
#ifdef FAULT_ALLOCATES_ON_NOTE
    std::unique_ptr<float[]> voice;  // made afresh for every note, on the audio thread
#endif
};

Instrument& instrumentOf(AEffect* effect) { return *static_cast<Instrument*>(effect->object); }

// Applies one MIDI message to the note state. Masking off the low four bits of the status ignores
// the channel, so all channels play the same voice.
void take(Instrument& f, const VstMidiEvent& event) {
    const auto status = static_cast<uint8_t>(event.midiData[0]) & 0xf0;
    const int key = event.midiData[1] & 0x7f;
    const int value = event.midiData[2] & 0x7f;
    // A note-on with velocity 0 is a note-off by MIDI convention and falls through to the next
    // branch.
    if (status == 0x90 && value > 0) {
        f.held[key] = true;
        f.lastKey = key;
#ifdef FAULT_ALLOCATES_ON_NOTE
        f.voice = std::make_unique<float[]>(64);
#endif
    } else if (status == 0x80 || status == 0x90) {
        f.held[key] = false;
        // A key released with the pedal down sounds on; released with the pedal up, it also loses
        // any older sustain.
        f.sustained[key] = f.pedal;
    } else if (status == 0xb0 && key == 64) {
        f.pedal = value >= 64;
        // Lifting the pedal ends the sustained keys, while those still held stay.
        if (!f.pedal) {
            for (bool& s : f.sustained) s = false;
        }
    } else if (status == 0xb0 && key == 123) {
        for (int k = 0; k < kKeys; ++k) f.held[k] = f.sustained[k] = false;
    }
}

bool sounding(const Instrument& f) {
    // Looks at the latest key alone: once it is released, an earlier key still held does not
    // return. The test for -1 has to precede the indexing.
    return f.lastKey >= 0 && (f.held[f.lastKey] || f.sustained[f.lastKey]);
}

double stepFor(const Instrument& f) {
    // Phase advance per frame, in radians. Key 69 is 440 Hz and twelve keys double it, so key 81
    // gives 880 Hz.
    return 2.0 * std::numbers::pi * 440.0 * std::exp2((f.lastKey - 69) / 12.0) / f.rate;
}

VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float opt) {
    Instrument& f = instrumentOf(effect);
    switch (opcode) {
        case effClose:
            delete &f;
            return 1;
        case effSetSampleRate:
            f.rate = opt;
            return 0;
        case effMainsChanged:
            // Runs for suspend and resume alike, so neither notes nor queued events cross a
            // switch.
            for (int k = 0; k < kKeys; ++k) f.held[k] = f.sustained[k] = false;
            f.pedal = false;
            f.lastKey = -1;
            f.phase = 0.0;
            f.pendingCount = 0;
            return 0;
        case effProcessEvents: {
            const auto* list = static_cast<const VstEventList<1>*>(ptr);
            VstMidiEvent* const* events = list->events;
            for (VstInt32 i = 0; i < list->numEvents && f.pendingCount < kMostPending; ++i) {
                // Copies the event, so the queue does not lean on the host's list until the next
                // process call.
                if (events[i]->type == kVstMidiType) f.pending[f.pendingCount++] = *events[i];
            }
            return 1;
        }
        case effGetPlugCategory:
            return kPlugCategSynth;
        case effGetVstVersion:
            return kVstVersion;
        default:
            return 0;
    }
}

void setParameter(AEffect*, VstInt32, float) {}
float getParameter(AEffect*, VstInt32) { return 0.0f; }

void processReplacing(AEffect* effect, float**, float** outputs, VstInt32 frames) {
    Instrument& f = instrumentOf(effect);
    int next = 0;
    for (VstInt32 i = 0; i < frames; ++i) {
        // Taken before the frame's sample is made, so a note at frame 10 is already heard in
        // sample 10. Events go in queue order: a later one waits behind an earlier one whose frame
        // has not come.
        for (; next < f.pendingCount && f.pending[next].deltaFrames <= i; ++next) take(f, f.pending[next]);
        const double step = sounding(f) ? stepFor(f) : 0.0;
        const float sample = step > 0.0 ? 0.25f * static_cast<float>(std::sin(f.phase)) : 0.0f;
        // Wrapping keeps the phase small, and a step of 0 leaves it where it was for the next
        // note.
        f.phase = std::fmod(f.phase + step, 2.0 * std::numbers::pi);
        outputs[0][i] = outputs[1][i] = sample;
    }
    // Events at or past the block's end still count, or a note-off there would be lost. In a call
    // of 0 frames this loop takes them all.
    for (; next < f.pendingCount; ++next) take(f, f.pending[next]);
    f.pendingCount = 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback) {
    auto* f = new Instrument;
    AEffect& r = f->record;
    r.magic = kEffectMagic;
    r.dispatcher = dispatch;
    r.setParameter = setParameter;
    r.getParameter = getParameter;
    r.processReplacing = processReplacing;
    r.numOutputs = 2;
    r.flags = effFlagsCanReplacing | effFlagsIsSynth;
    r.object = f;
    r.uniqueID = fourCharCode('F', 'x', 'I', 'n');
    r.version = 1;
    return &r;
}
