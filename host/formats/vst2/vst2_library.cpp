/*
 * Opens a plug-in binary with the platform's loader, finds the VST 2.4 entry point in it and keeps
 * the library loaded for the object's lifetime. Two preprocessor branches define the same three
 * helpers, so the constructor and destructor are written once for both platforms. Failure to open
 * the file or to find an entry point leaves the constructor as PluginLoadError, so a finished
 * object has both its handle and its entry point.
 */
#include "host/formats/vst2/vst2_library.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "host/common/quoted.h"

namespace {

// Tried in this order: a binary that exports both names is entered through VSTPluginMain.
constexpr const char* kEntryPointNames[] = {"VSTPluginMain", "main"};

#ifdef _WIN32

std::string lastErrorText() {
    const DWORD code = GetLastError();
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    // The system allocated this text because of FORMAT_MESSAGE_ALLOCATE_BUFFER, so it is freed
    // here, after the copy. LocalFree accepts the null that remains when formatting failed.
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

void* openLibrary(const std::filesystem::path& path) {
    // No error dialog for a file that is not a DLL: the caller reports it.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryW(path.wstring().c_str());
    SetErrorMode(previousMode);
    if (module == nullptr) {
        throw PluginLoadError("cannot load plug-in " + quoted(path) + ": " + lastErrorText());
    }
    return reinterpret_cast<void*>(module);
}

void* findSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

#else

void* openLibrary(const std::filesystem::path& path) {
    // dlopen searches the library path for a bare name; a plug-in is always a file.
    const std::filesystem::path file = path.has_parent_path() ? path : std::filesystem::path(".") / path;
    // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a later call;
    // RTLD_LOCAL keeps the plug-in's symbols out of the lookups of libraries loaded afterwards.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw PluginLoadError("cannot load plug-in " + quoted(path) + ": " +
                              (reason != nullptr ? reason : "unknown reason"));
    }
    return handle;
}

void* findSymbol(void* handle, const char* name) { return dlsym(handle, name); }

void closeLibrary(void* handle) { dlclose(handle); }

#endif

}  // namespace

Vst2Library::Vst2Library(const std::filesystem::path& path) : path_(path) {
    handle_ = openLibrary(path);
    for (const char* name : kEntryPointNames) {
        if (void* symbol = findSymbol(handle_, name)) {
            entry_ = reinterpret_cast<VstPluginMainProc>(symbol);
            return;
        }
    }
    // The destructor does not run for an object whose constructor throws, so the handle has to be
    // released here.
    closeLibrary(handle_);
    throw PluginLoadError(quoted(path) + " is not a VST 2.4 plug-in: it exports no VSTPluginMain or main");
}

Vst2Library::~Vst2Library() { closeLibrary(handle_); }
