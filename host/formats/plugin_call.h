// Every call into a plug-in's own code goes through `callPlugin`: a C++ exception
// that escapes the plug-in is caught at the border and named as the plug-in's,
// and a host that watches how long calls take (validate) is told when each
// starts and returns.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

/// The plug-in let a C++ exception out of a call. The message is "threw a C++
/// exception: " and what the exception says.
class PluginThrew : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Told before and after every call into a plug-in; both real-time safe.
struct PluginCallWatch {
    void (*started)() = nullptr;
    void (*returned)() = nullptr;
};

/// Installs the watch for the rest of the process; none at first.
void watchPluginCalls(PluginCallWatch watch);

namespace plugin_call_detail {
extern PluginCallWatch watch;

/// Ends the call as watched, on the way out whether it returned or threw.
struct CallEnd {
    ~CallEnd() {
        if (watch.returned != nullptr) watch.returned();
    }
};

[[noreturn]] void rethrowAsPlugins();
}  // namespace plugin_call_detail

template <class Call>
decltype(auto) callPlugin(Call&& call) {
    if (plugin_call_detail::watch.started != nullptr) plugin_call_detail::watch.started();
    const plugin_call_detail::CallEnd end;
    try {
        return std::forward<Call>(call)();
    } catch (...) {
        plugin_call_detail::rethrowAsPlugins();
    }
}
