// Runs the built `ombrelux` program as a user would, capturing what it prints.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct HostRun {
    int exitCode = -1;  // 128 + the signal for a program ended by a signal
    std::string out;
    std::string err;
};

struct HostRunLimits {
    /// Largest file the program may write, in bytes, to stand in for a full disk.
    std::optional<long> maxFileBytes;
    /// "NAME=VALUE" entries added to the program's environment.
    std::vector<std::string> environment;
    /// Another copy of the program to run; empty: the one this build made.
    std::filesystem::path program;
};

inline HostRunLimits fileSizeLimit(long bytes) {
    HostRunLimits limits;
    limits.maxFileBytes = bytes;
    return limits;
}

inline HostRunLimits withEnvironment(std::vector<std::string> environment) {
    HostRunLimits limits;
    limits.environment = std::move(environment);
    return limits;
}

/// A program started and not yet waited for.
struct RunningHost {
    pid_t pid = -1;
    std::filesystem::path captureFolder;
};

/// Starts the program with `arguments` in `workingDirectory`.
RunningHost startHost(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory,
                      const HostRunLimits& limits = {});

/// Waits for a started program and collects what it printed.
HostRun finishHost(const RunningHost& running);

/// Runs the program with `arguments` in `workingDirectory` and waits for it.
HostRun runHost(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory,
                const HostRunLimits& limits = {});
