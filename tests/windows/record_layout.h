// Reads the effect record a plug-in binary returned by the byte offsets that hosts
// use, independently of our own struct definition, so that a layout fault on either
// side (a field of the wrong width, a missing one, padding) shows on each word size.
#pragma once

#include <string>

#include "vst/aeffect.h"

/// Throws std::runtime_error when the struct we compile against puts a field at
/// another offset than the VST 2.4 binary interface does on this word size.
void checkRecordOffsets();

/// One line per field, read from the raw bytes at the interface's offsets: the same
/// text on every word size for the same plug-in (pointers shown only as set or null).
std::string describeRecordBytes(const AEffect* effect);
