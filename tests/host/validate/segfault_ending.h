// How the validator reports a child that dies of a segmentation fault. Under
// AddressSanitizer the sanitizer catches the signal itself, prints its report and
// ends the process with status 1.
#pragma once

#include "host/common/child_process.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kSegfaultEnding = "exited with status 1";
constexpr ChildOutcome::End kSegfaultEnd = ChildOutcome::End::Exited;
#else
constexpr const char* kSegfaultEnding = "crashed with SIGSEGV";
constexpr ChildOutcome::End kSegfaultEnd = ChildOutcome::End::Crashed;
#endif
