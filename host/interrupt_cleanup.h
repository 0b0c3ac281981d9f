// Removes a half-written part file when the program is interrupted (SIGINT,
// SIGTERM, SIGHUP), then lets the signal end the program as it would have. Only
// one part file is in the making at a time; its name is kept in a fixed buffer,
// because the handler may use nothing but async-signal-safe calls.
#pragma once

#include <filesystem>

/// Names the file to remove on an interruption from now on; installs the handlers
/// on first use. Returns false (and removes nothing) for a name too long to keep.
bool removeOnInterrupt(const std::filesystem::path& partFile);

/// Forgets the name again: the file was renamed or removed.
void forgetOnInterrupt();
