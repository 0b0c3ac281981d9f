// What an instrument under test plays, so that its audio checks hear it sound: a
// chord, held by the sustain pedal past its note-offs, then the pedal up and all
// notes off, all within the first 2048 frames after each activation.
#pragma once

#include <string>
#include <vector>

#include "host/formats/plugin.h"
#include "host/validate/instance/check_context.h"

std::vector<NoteEvent> notePhrase();
/// The phrase in words, for the report.
std::string notePhraseText();

/// Gives a new instance the phrase where the check plays notes and the plug-in
/// takes them, and records in `context.notes` what happened.
void feedNotes(const CheckContext& context, Plugin& plugin);
