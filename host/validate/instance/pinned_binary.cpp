#include "host/validate/instance/pinned_binary.h"

#include <dlfcn.h>

std::shared_ptr<void> pinLv2Binary(const LilvPlugin* plugin) {
    const LilvNode* library = lilv_plugin_get_library_uri(plugin);
    if (library == nullptr) return nullptr;
    char* path = lilv_file_uri_parse(lilv_node_as_uri(library), nullptr);
    if (path == nullptr) return nullptr;
    // The flags lilv loads it with, so that this is the same load, counted once more.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    lilv_free(path);
    if (handle == nullptr) return nullptr;
    return std::shared_ptr<void>(handle, [](void* h) { dlclose(h); });
}
