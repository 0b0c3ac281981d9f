// The one error every plug-in format throws when a plug-in cannot be loaded, started
// or driven as asked.
#pragma once

#include <stdexcept>

/// The message names the plug-in and the reason and is meant to be shown to the
/// user as it stands.
class PluginLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
