// Runs the built `ombrelux` program as a user would, capturing what it prints.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct HostRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct HostRunLimits {
    /// Largest file the program may write, in bytes, to stand in for a full disk.
    std::optional<long> maxFileBytes;
};

/// Runs the program with `arguments` in `workingDirectory` and waits for it.
HostRun runHost(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory,
                const HostRunLimits& limits = {});
