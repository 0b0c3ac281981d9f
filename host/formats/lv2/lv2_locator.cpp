/*
 * Returns the plug-in's URI, first loading the bundle from the build when the program runs out of
 * its build folder.
 */
#include "host/formats/lv2/lv2_locator.h"

#include <filesystem>
#include <system_error>

#include "core/plugin_facts.h"
#include "host/formats/lv2/lv2_world.h"

namespace {

#ifdef OMBRELUX_BUILT_LV2_BUNDLE
bool runsFromBuildFolder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Compares the folders themselves, not their spelling, so symbolic links do not matter; any
    // error counts as no.
    return !error && std::filesystem::equivalent(program.parent_path(), OMBRELUX_BUILD_HOST_DIR, error) && !error;
}
#endif

}  // namespace

std::string defaultLv2Plugin() {
#ifdef OMBRELUX_BUILT_LV2_BUNDLE
    std::error_code error;
    if (runsFromBuildFolder() && std::filesystem::is_directory(OMBRELUX_BUILT_LV2_BUNDLE, error)) {
        Lv2World::get().loadBundle(OMBRELUX_BUILT_LV2_BUNDLE);
    }
#endif
    return kPluginUri;
}
