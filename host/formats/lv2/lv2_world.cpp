#include "host/formats/lv2/lv2_world.h"

#include <algorithm>

#include "host/formats/lv2/lilv_messages.h"

Lv2World& Lv2World::get() {
    static Lv2World world;
    return world;
}

Lv2World::Lv2World() {
    world_ = lilv_world_new();
    map_.handle = this;
    map_.map = &Lv2World::mapUri;
    unmap_.handle = this;
    unmap_.unmap = &Lv2World::unmapUrid;
}

Lv2World::~Lv2World() {
    for (auto& [text, node] : nodes_) {
        lilv_node_free(node);
    }
    lilv_world_free(world_);
}

void Lv2World::loadInstalled() {
    if (!installedLoaded_) {
        const LilvMessagesHeld quiet;
        lilv_world_load_all(world_);
        installedLoaded_ = true;
    }
}

std::vector<const LilvPlugin*> Lv2World::loadBundle(const std::filesystem::path& folder) {
    // lilv takes a bundle as a file URI that ends in a slash.
    const std::string path = std::filesystem::absolute(folder).lexically_normal().string();
    const std::string withSlash = path.empty() || path.back() != '/' ? path + "/" : path;
    LilvNode* bundle = lilv_new_file_uri(world_, nullptr, withSlash.c_str());
    const auto inBundle = [&] {
        std::vector<const LilvPlugin*> found;
        const LilvPlugins* plugins = lilv_world_get_all_plugins(world_);
        LILV_FOREACH (plugins, i, plugins) {
            const LilvPlugin* plugin = lilv_plugins_get(plugins, i);
            if (lilv_node_equals(lilv_plugin_get_bundle_uri(plugin), bundle)) {
                found.push_back(plugin);
            }
        }
        return found;
    };
    std::vector<const LilvPlugin*> found = inBundle();
    if (found.empty()) {
        // The named bundle is read before the installed ones: lilv keeps the first
        // plug-in of a URI it meets, and a user who names a folder means that build,
        // not an installed copy of the same plug-in.
        if (std::find(bundlesLoaded_.begin(), bundlesLoaded_.end(), withSlash) == bundlesLoaded_.end()) {
            const LilvMessagesHeld quiet;
            lilv_world_load_bundle(world_, bundle);
            bundlesLoaded_.push_back(withSlash);
        }
        // The installed vocabularies give the names of plug-in classes and units, so
        // a bundle named on its own is described in the same words as an installed one.
        loadInstalled();
        found = inBundle();
    }
    lilv_node_free(bundle);
    for (const LilvPlugin* plugin : found) readDescription(plugin);
    return found;
}

void Lv2World::readDescription(const LilvPlugin* plugin) {
    // lilv reads a plug-in's own Turtle files on the first question about it, and
    // says there what it cannot parse; asked here, that is said at loading too.
    const LilvMessagesHeld quiet;
    lilv_plugin_get_num_ports(plugin);
}

const LilvPlugin* Lv2World::find(const std::string& uri) const {
    LilvNode* node = lilv_new_uri(world_, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
    lilv_node_free(node);
    if (plugin != nullptr) readDescription(plugin);
    return plugin;
}

const LilvNode* Lv2World::uri(const char* text) {
    const auto known = std::find_if(nodes_.begin(), nodes_.end(), [&](const auto& entry) { return entry.first == text; });
    if (known != nodes_.end()) {
        return known->second;
    }
    nodes_.emplace_back(text, lilv_new_uri(world_, text));
    return nodes_.back().second;
}

LV2_URID Lv2World::mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    auto& self = *static_cast<Lv2World*>(handle);
    std::lock_guard<std::mutex> lock(self.mappedLock_);
    const auto found = std::find(self.mapped_.begin(), self.mapped_.end(), uri);
    if (found != self.mapped_.end()) {
        return static_cast<LV2_URID>(found - self.mapped_.begin() + 1);
    }
    self.mapped_.emplace_back(uri);
    return static_cast<LV2_URID>(self.mapped_.size());
}

const char* Lv2World::unmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    auto& self = *static_cast<Lv2World*>(handle);
    std::lock_guard<std::mutex> lock(self.mappedLock_);
    return urid >= 1 && urid <= self.mapped_.size() ? self.mapped_[urid - 1].c_str() : nullptr;
}

std::string takeText(LilvNode* node) {
    std::string text = node != nullptr ? lilv_node_as_string(node) : "";
    lilv_node_free(node);
    return text;
}
