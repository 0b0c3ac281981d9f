// The statuses `ombrelux` ends with besides 0, and the error that carries one
// that is not the usual failure out of a command to `main`.
#pragma once

#include <stdexcept>
#include <string>

/// A command failed: a file could not be read or written, or validate found a fault.
constexpr int kExitFailure = 1;
/// validate: the plug-in could not be tested at all (it cannot be found, loaded or
/// made, or needs what this host does not offer), so there is no verdict.
constexpr int kExitNotTested = 2;

class CommandExit : public std::runtime_error {
public:
    CommandExit(const std::string& message, int status) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};
