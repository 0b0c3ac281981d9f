// Names of the hidden part files an output is written into before it is complete:
// ".NAME.part-HOST-PID-TAG". The machine and the process in the name let a later
// run tell a part file whose writer is gone (killed outright, or the machine went
// down) from one that is still being written.
#pragma once

#include <filesystem>
#include <string>

/// The part file's name (without folder) for `target`, with `tag` making it unique
/// within this process ("XXXXXX" for mkstemp, or a counter).
std::string partFileName(const std::filesystem::path& target, const std::string& tag);

/// Removes the part files of `target` in `folder` that this machine's processes
/// left behind and that no running process owns any more. Quietly skips anything
/// it cannot read or remove.
void removeStalePartFiles(const std::filesystem::path& folder, const std::filesystem::path& target);
