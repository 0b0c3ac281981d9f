// Removes a half-written part file when the program is interrupted (SIGINT,
// SIGTERM, SIGHUP), then lets the signal end the program as it would have. Only
// one part file is in the making at a time; its name is kept in a fixed buffer,
// because the handler may use nothing but async-signal-safe calls.
#pragma once

#include <signal.h>

#include <filesystem>

/// Names the file to remove on an interruption from now on; installs the handlers
/// on first use. Returns false (and removes nothing) for a name too long to keep.
bool removeOnInterrupt(const std::filesystem::path& partFile);

/// Forgets the name again: the file was renamed or removed.
void forgetOnInterrupt();

/// Holds the interruptions back for its lifetime, so that a part file created and
/// named for removal within it cannot be left behind by a signal arriving between
/// the two; a signal that came meanwhile is handled when it ends.
class InterruptionsHeld {
public:
    InterruptionsHeld();
    ~InterruptionsHeld();
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

private:
    sigset_t previous_;
};
