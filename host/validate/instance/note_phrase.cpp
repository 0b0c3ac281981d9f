/*
 * Builds one fixed phrase of MIDI events and hands it to an instance that takes notes, leaving a
 * mark in the context's shared `NoteUse` record. The events and their wording for the report use
 * the same frame constants, so changing a frame changes both.
 */
#include "host/validate/instance/note_phrase.h"

namespace {

constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kController = 0xb0;  // all on channel 1
constexpr uint8_t kSustainPedal = 64;
constexpr uint8_t kAllNotesOff = 123;
constexpr uint8_t kChord[] = {60, 64, 67};  // C major around middle C
constexpr uint8_t kVelocity = 100;
constexpr long kReleaseFrame = 1024;
constexpr long kEndFrame = 2048;

}  // namespace

std::vector<NoteEvent> notePhrase() {
    std::vector<NoteEvent> notes;
    // Events are listed by rising frame, and the pedal comes before the chord although both are at
    // frame 0.
    notes.push_back({0, {kController, kSustainPedal, 127}});
    for (uint8_t key : kChord) notes.push_back({0, {kNoteOn, key, kVelocity}});
    for (uint8_t key : kChord) notes.push_back({kReleaseFrame, {kNoteOff, key, 64}});
    notes.push_back({kEndFrame, {kController, kSustainPedal, 0}});
    notes.push_back({kEndFrame, {kController, kAllNotesOff, 0}});
    return notes;
}

std::string notePhraseText() {
    return "notes played: a C major chord at frame 0 with the sustain pedal down, released at frame " +
           std::to_string(kReleaseFrame) + ", pedal up and all notes off at frame " + std::to_string(kEndFrame) +
           " after each activation";
}

// Does nothing for a check without a `notes` record. Flags are set and not cleared here, so one
// fed instance marks the whole check.
void feedNotes(const CheckContext& context, Plugin& plugin) {
    if (!context.notes) return;
    if (plugin.acceptsNotes()) {
        plugin.playNotes(notePhrase());
        context.notes->fed = true;
    } else if (plugin.isInstrument()) {
        context.notes->instrumentWithoutNotes = true;
    }
}
