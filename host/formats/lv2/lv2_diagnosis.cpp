/*
 * Finds out why a plug-in cannot be made by checking in turn what making it depends on: Turtle
 * syntax, through serd; the required parts of the description, through lilv; and the binary with
 * its descriptors, through dlopen. Each check returns a sentence fragment for the user, or an
 * empty string when it finds nothing, and lv2LoadFault stops at the first that is not empty. The
 * order matters, because a Turtle file dropped for a syntax error would otherwise show up as a
 * less telling fault further on.
 */
#include "host/formats/lv2/lv2_diagnosis.h"

#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <serd/serd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <system_error>
#include <vector>

#include "host/common/quoted.h"

namespace {

// A library with more plug-ins than this is no plug-in library.
constexpr uint32_t kMostDescriptors = 100000;

// lilv allocates the path, so it is freed once copied; a URI that is not a local file gives an
// empty path.
std::filesystem::path pathOfFileUri(const char* uri) {
    char* path = lilv_file_uri_parse(uri, nullptr);
    std::filesystem::path result = path != nullptr ? path : "";
    lilv_free(path);
    return result;
}

struct TurtleFault {
    std::string text;
};

SerdStatus noteFault(void* handle, const SerdError* error) {
    auto& fault = *static_cast<TurtleFault*>(handle);
    // Only the first fault is kept; later errors are often consequences of it.
    if (!fault.text.empty()) return SERD_SUCCESS;
    char message[512] = "";
    va_list args;
    // The argument list belongs to serd, so a copy is consumed here instead.
    va_copy(args, *error->args);
    std::vsnprintf(message, sizeof message, error->fmt, args);
    va_end(args);
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    fault.text = "line " + std::to_string(error->line) + ": " + text;
    return SERD_SUCCESS;
}

/// The first syntax fault in one Turtle file; empty when it parses.
std::string turtleFaultIn(const std::filesystem::path& file) {
    TurtleFault fault;
    SerdReader* reader = serd_reader_new(SERD_TURTLE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    serd_reader_set_error_sink(reader, &noteFault, &fault);
    const SerdStatus status = serd_reader_read_file(reader, reinterpret_cast<const uint8_t*>(file.c_str()));
    serd_reader_free(reader);
    // A read can fail without a report to the sink; the status text then stands in.
    if (status != SERD_SUCCESS && fault.text.empty()) fault.text = reinterpret_cast<const char*>(serd_strerror(status));
    return status == SERD_SUCCESS ? "" : fault.text;
}

std::string descriptorFault(const std::filesystem::path& binary, const std::string& uri) {
    // RTLD_NOW makes unresolved functions fail here, where dlerror can name them, not at their
    // first call.
    void* library = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        return "its binary " + quoted(binary) + " cannot be loaded: " + (why != nullptr ? why : "no reason given");
    }
    std::string fault;
    const auto entry = reinterpret_cast<LV2_Descriptor_Function>(::dlsym(library, "lv2_descriptor"));
    if (entry == nullptr) {
        fault = "its binary " + quoted(binary) + " has no lv2_descriptor";
    } else {
        uint32_t count = 0;
        bool found = false;
        // lv2_descriptor is asked for index 0, 1, 2 and so on until it returns null. The loop goes
        // on after a match, and the bound ends it for a library that keeps returning descriptors.
        for (const LV2_Descriptor* d; count < kMostDescriptors && (d = entry(count)) != nullptr; ++count) {
            found = found || (d->URI != nullptr && uri == d->URI);
        }
        if (!found) {
            fault = "its binary " + quoted(binary) + " does not describe <" + uri + "> (its lv2_descriptor gives " +
                    std::to_string(count) + (count == 1 ? " other plug-in)" : " other plug-ins)");
        }
    }
    ::dlclose(library);
    // The message holds its own copies of the text, so it outlives the closed library.
    return fault;
}

}  // namespace

std::string lv2TurtleFault(const std::filesystem::path& bundle) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(bundle, error)) {
        if (entry.path().extension() == ".ttl") files.push_back(entry.path());
    }
    // The manifest first, as hosts read it; then the rest in a stable order.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        const bool aManifest = a.filename() == "manifest.ttl";
        const bool bManifest = b.filename() == "manifest.ttl";
        // Two manifest flags that differ settle the order; otherwise paths are compared, so a.ttl
        // comes after manifest.ttl but before b.ttl.
        return aManifest != bManifest ? aManifest : a < b;
    });
    for (const auto& file : files) {
        const std::string fault = turtleFaultIn(file);
        if (!fault.empty()) return "its Turtle does not parse: " + file.filename().string() + " " + fault;
    }
    return "";
}

std::string lv2TurtleFault(const LilvPlugin* plugin) {
    const LilvNodes* files = lilv_plugin_get_data_uris(plugin);
    LILV_FOREACH (nodes, i, files) {
        const LilvNode* file = lilv_nodes_get(files, i);
        if (!lilv_node_is_uri(file)) continue;
        const std::filesystem::path path = pathOfFileUri(lilv_node_as_uri(file));
        const std::string fault = path.empty() ? "" : turtleFaultIn(path);
        if (!fault.empty()) return "its Turtle does not parse: " + path.filename().string() + " " + fault;
    }
    return "";
}

std::string lv2LoadFault(const LilvPlugin* plugin) {
    const std::string turtle = lv2TurtleFault(plugin);
    if (!turtle.empty()) return turtle;
    if (!lilv_plugin_verify(plugin)) {
        return "its description lacks what the format requires (a type, a name, or a port's index or symbol)";
    }
    return lv2BinaryFault(plugin);
}

std::string lv2BinaryFault(const LilvPlugin* plugin) {
    const std::string uri = lilv_node_as_uri(lilv_plugin_get_uri(plugin));
    const LilvNode* library = lilv_plugin_get_library_uri(plugin);
    if (library == nullptr || !lilv_node_is_uri(library)) return "its description names no binary (lv2:binary)";
    const std::filesystem::path binary = pathOfFileUri(lilv_node_as_uri(library));
    std::error_code error;
    // The regular-file check takes an error code, so a path that cannot be examined counts as
    // missing instead of throwing.
    if (binary.empty() || !std::filesystem::is_regular_file(binary, error)) {
        // With no local path to show, the URI itself is quoted.
        const std::filesystem::path named = binary.empty() ? lilv_node_as_uri(library) : binary;
        return "its binary " + quoted(named) +
               ", named in its description, is missing";
    }
    return descriptorFault(binary, uri);
}
