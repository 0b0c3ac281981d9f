/*
 * Puts together the names of part files and deletes those whose writer has died. Naming and
 * clean-up share one prefix and one machine name, and the clean-up parses the layout that the
 * naming writes, so the two have to change together.
 */
#include "host/audio_files/part_file_name.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

namespace {

std::string prefixFor(const std::filesystem::path& target) {
    // Appended piece by piece: g++ 12 warns falsely about "." + string (-Wrestrict).
    std::string prefix = ".";
    prefix += target.filename().string();
    prefix += ".part-";
    return prefix;
}

std::string machineName() {
    char name[256] = {};
    // The call gets one byte less than the buffer, so a name cut short still ends in a zero byte.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

// Signal 0 delivers nothing and only tests for the process. A refusal for lack of permission still
// proves it exists, so only ESRCH counts as gone.
bool isRunning(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

/// The process that wrote `name` ("HOST-PID-TAG" after the prefix), if it was one
/// of this machine's; 0 otherwise.
pid_t writerOnThisMachine(const std::string& afterPrefix, const std::string& machine) {
    // Parsed from the right because a host name may contain hyphens: "my-host-123-7" gives tag
    // "7", pid "123" and machine "my-host". A tag must therefore contain no hyphen.
    const auto tagStart = afterPrefix.rfind('-');
    if (tagStart == std::string::npos || tagStart == 0) return 0;
    const auto pidStart = afterPrefix.rfind('-', tagStart - 1);
    if (pidStart == std::string::npos || afterPrefix.compare(0, pidStart, machine) != 0 ||
        pidStart != machine.size()) {
        return 0;
    }
    pid_t pid = 0;
    const char* first = afterPrefix.data() + pidStart + 1;
    const char* last = afterPrefix.data() + tagStart;
    const auto [stop, error] = std::from_chars(first, last, pid);
    return error == std::errc() && stop == last && pid > 0 ? pid : 0;
}

}  // namespace

std::string partFileName(const std::filesystem::path& target, const std::string& tag) {
    return prefixFor(target) + machineName() + "-" + std::to_string(getpid()) + "-" + tag;
}

void removeStalePartFiles(const std::filesystem::path& folder, const std::filesystem::path& target) {
    const std::string prefix = prefixFor(target);
    const std::string machine = machineName();
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const pid_t writer = writerOnThisMachine(name.substr(prefix.size()), machine);
        // Files of this very process are left alone, since another output may still be going into
        // them.
        if (writer != 0 && writer != getpid() && !isRunning(writer)) {
            std::error_code ignored;
            std::filesystem::remove(entry->path(), ignored);
        }
    }
}
