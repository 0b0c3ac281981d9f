// The library's entry point: the only symbols it exports.
#include <new>

#include "vst/brontel.h"

#if defined(_WIN32)
#define OMBRELUX_EXPORT  // exported through exports.def, which also adds the alias `main`
#else
#define OMBRELUX_EXPORT __attribute__((visibility("default")))
#endif

extern "C" OMBRELUX_EXPORT AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster) {
    if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    auto* effect = new (std::nothrow) Brontel(audioMaster);
    if (!effect) return nullptr;
    if (!effect->isReady()) {
        delete effect;
        return nullptr;
    }
    return effect->getAeffect();
}

#if !defined(_WIN32)
// Older hosts look for `main`. A C++ compiler will not declare a `main` returning a
// pointer, so the alias gets its symbol name from an assembler label.
extern "C" OMBRELUX_EXPORT AEffect* vstMainAlias(audioMasterCallback audioMaster) __asm__("main");
extern "C" AEffect* vstMainAlias(audioMasterCallback audioMaster) {
    return VSTPluginMain(audioMaster);
}
#endif
