/*
 * Works out from the user's text which format it names, then finds or builds that plug-in.
 * openPlugin asks formatOfName first; VST 2.4 goes straight to its wrapper class, while LV2 passes
 * through findLv2Plugin, which searches one bundle folder or looks up a URI and then rejects a
 * plug-in whose Turtle has a fault. Both LV2 searches share the one Lv2World, and a search that
 * finds nothing ends in a PluginLoadError.
 */
#include "host/formats/open_plugin.h"

#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/common/quoted.h"
#include "host/formats/lv2/lv2_diagnosis.h"
#include "host/formats/lv2/lv2_locator.h"
#include "host/formats/lv2/lv2_plugin.h"
#include "host/formats/lv2/lv2_world.h"
#include "host/formats/plugin_load_error.h"
#include "host/formats/vst2/vst2_locator.h"
#include "host/formats/vst2/vst2_plugin.h"

namespace {

/// "scheme:rest", the scheme a letter and then letters, digits, '+', '-' or '.'.
bool looksLikeUri(const std::string& text) {
    const size_t colon = text.find(':');
    // The colon needs text on both sides: "urn:x" passes, while ":x" and "urn:" do not.
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() ||
        !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    for (size_t i = 1; i < colon; ++i) {
        // The cast matters: the <cctype> functions are undefined for a negative char, which a
        // UTF-8 byte can be.
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

const LilvPlugin* findInBundle(const std::filesystem::path& folder) {
    std::error_code error;
    // With an error code, a folder that cannot be examined counts as having no manifest and ends
    // in the message below, not in a filesystem exception.
    const bool hasManifest = std::filesystem::is_regular_file(folder / "manifest.ttl", error);
    const auto plugins = hasManifest ? Lv2World::get().loadBundle(folder) : std::vector<const LilvPlugin*>{};
    if (plugins.empty()) {
        const std::string turtle = hasManifest ? lv2TurtleFault(folder) : "";
        throw PluginLoadError(quoted(folder) + " is not an LV2 bundle with a plug-in in it " +
                              (turtle.empty() ? "(no manifest.ttl naming one)" : "(" + turtle + ")"));
    }
    // The choice is left to the user: each URI gets its own line, ready to be given as the name
    // instead of the folder.
    if (plugins.size() > 1) {
        std::string uris;
        for (const LilvPlugin* plugin : plugins) {
            uris += std::string("\n  ") + lilv_node_as_uri(lilv_plugin_get_uri(plugin));
        }
        throw PluginLoadError("the LV2 bundle " + quoted(folder) + " holds " + std::to_string(plugins.size()) +
                              " plug-ins; name one by its URI:" + uris);
    }
    return plugins.front();
}

const LilvPlugin* findByUri(const std::string& uri) {
    Lv2World& world = Lv2World::get();
    const LilvPlugin* plugin = world.find(uri);
    // The installed bundles are loaded only when the world does not already hold the URI.
    if (plugin == nullptr) {
        world.loadInstalled();
        plugin = world.find(uri);
    }
    if (plugin == nullptr) {
        throw PluginLoadError("no LV2 plug-in <" + uri + "> is installed (looked in the bundles on LV2_PATH, "
                              "by default ~/.lv2, /usr/local/lib/lv2 and /usr/lib/lv2)");
    }
    return plugin;
}

}  // namespace

std::string chosenPlugin(const std::string& named, PluginFormat ourFormat) {
    if (!named.empty()) {
        return named;
    }
    return ourFormat == PluginFormat::Lv2 ? defaultLv2Plugin() : defaultPluginPath().string();
}

const char* formatName(PluginFormat format) { return format == PluginFormat::Lv2 ? "LV2" : "VST 2.4"; }

PluginFormat formatOfName(const std::string& named) {
    const std::filesystem::path path(named);
    std::error_code error;
    // Tested before the spelling, so a folder whose name looks like a URI still counts as a
    // bundle.
    if (std::filesystem::is_directory(path, error)) {
        return PluginFormat::Lv2;
    }
    // An existing file wins over its spelling. With nothing on disk, "urn:x" becomes LV2 and
    // "missing.so" stays VST 2.4.
    return std::filesystem::exists(path, error) || !looksLikeUri(named) ? PluginFormat::Vst2 : PluginFormat::Lv2;
}

std::unique_ptr<Plugin> openPlugin(const std::string& named) {
    const std::filesystem::path path(named);
    if (formatOfName(named) == PluginFormat::Vst2) {
        return std::make_unique<Vst2Plugin>(path);
    }
    return std::make_unique<Lv2Plugin>(findLv2Plugin(named));
}

const LilvPlugin* findLv2Plugin(const std::string& named) {
    const std::filesystem::path path(named);
    std::error_code error;
    // The same folder test as in formatOfName, so both agree on what is a bundle. Both finders
    // throw when they find nothing, so the lines below have a plug-in to name.
    const LilvPlugin* plugin = std::filesystem::is_directory(path, error) ? findInBundle(path) : findByUri(named);
    // What lilv could not parse it leaves out, and would say so at every question.
    const std::string turtle = lv2TurtleFault(plugin);
    if (!turtle.empty()) {
        throw PluginLoadError("LV2 plug-in <" + std::string(lilv_node_as_uri(lilv_plugin_get_uri(plugin))) +
                              "> cannot be used: " + turtle);
    }
    return plugin;
}
