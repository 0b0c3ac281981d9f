// The one lilv world of the process: the bundles it knows, the URIs it has mapped
// to numbers for plug-ins (urid:map and urid:unmap), and the nodes the host asks
// about again and again.
#pragma once

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

class Lv2World {
public:
    /// Created on first use; the installed bundles are not read until asked for.
    static Lv2World& get();

    LilvWorld* world() const { return world_; }
    /// Reads every bundle on LV2_PATH (by default ~/.lv2, /usr/local/lib/lv2,
    /// /usr/lib/lv2), once.
    void loadInstalled();
    /// Reads one bundle folder; returns the plug-ins it describes.
    std::vector<const LilvPlugin*> loadBundle(const std::filesystem::path& folder);
    /// Null when no loaded bundle describes `uri`.
    const LilvPlugin* find(const std::string& uri) const;

    LV2_URID_Map* map() { return &map_; }
    LV2_URID_Unmap* unmap() { return &unmap_; }
    LV2_URID urid(const char* uri) { return map_.map(map_.handle, uri); }

    /// A node made once and kept for the life of the world.
    const LilvNode* uri(const char* text);

    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

private:
    Lv2World();
    ~Lv2World();
    static void readDescription(const LilvPlugin* plugin);
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID urid);

    LilvWorld* world_ = nullptr;
    bool installedLoaded_ = false;
    std::vector<std::string> bundlesLoaded_;  // lilv warns when a bundle is read twice
    // Plug-ins may map from any thread. The list only grows, at its end, so the
    // texts unmap hands out stay where they are.
    std::mutex mappedLock_;
    std::deque<std::string> mapped_;
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
    std::vector<std::pair<std::string, LilvNode*>> nodes_;
};

/// The node's text and frees it; empty for null.
std::string takeText(LilvNode* node);
