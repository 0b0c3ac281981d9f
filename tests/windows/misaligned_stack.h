// Calls into the plug-in the way 32-bit Windows hosts may make them: with the stack
// aligned to 4 bytes only, where the Linux i386 convention promises 16. Code that
// keeps SSE values on the stack with aligned moves crashes on such a call unless it
// realigns its frame. 32-bit x86 only.
#pragma once

#include "vst/aeffect.h"

/// True where the calls below exist (32-bit x86 builds).
bool canMisalignStack();

/// Calls the entry point with the stack pointer at `misalignment` bytes past a
/// 16-byte boundary (4, 8 or 12) at the call instruction.
AEffect* callEntryPointMisaligned(VstPluginMainProc entryPoint, audioMasterCallback host, unsigned misalignment);

/// Replaces the function pointers in `effect` (dispatcher, both process calls, the
/// parameter calls) by ones that reach the plug-in's own through a stack misaligned
/// by 4, 8 and 12 bytes in turn, call after call. The plug-in's functions must be
/// the same for every record of one binary. Throws std::runtime_error where the
/// build cannot misalign the stack or the record's functions are not the first
/// record's.
void misalignStackOfRecordCalls(AEffect* effect);
