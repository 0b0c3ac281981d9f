/*
 * Holds the process-wide watch that callPlugin consults, and renames escaped exceptions as
 * PluginThrew.
 */
#include "host/formats/plugin_call.h"

namespace plugin_call_detail {

PluginCallWatch watch;

void rethrowAsPlugins() {
    try {
        // Needs an exception being handled; outside a catch block this ends the process.
        throw;
    } catch (const std::exception& error) {
        throw PluginThrew(std::string("threw a C++ exception: ") + error.what());
    } catch (...) {
        throw PluginThrew("threw a C++ exception of a type that is no std::exception");
    }
}

}  // namespace plugin_call_detail

void watchPluginCalls(PluginCallWatch watch) { plugin_call_detail::watch = watch; }
