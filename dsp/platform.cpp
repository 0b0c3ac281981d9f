#include "dsp/platform.h"

#include <cstdlib>
#include <xmmintrin.h>

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {
constexpr std::size_t kBlockAlignment = kAlignedBlockBytes;
constexpr unsigned kSseAllExceptionsMasked = 0x1F80;  // MXCSR bits 7 to 12; rounding bits 0: to nearest
constexpr unsigned kFlushToZero = 0x8000;             // MXCSR.FZ
constexpr unsigned kDenormalsAreZero = 0x0040;        // MXCSR.DAZ
constexpr unsigned kEngineSseState = kSseAllExceptionsMasked | kFlushToZero | kDenormalsAreZero;
}  // namespace

void* alignedAllocate(std::size_t bytes) {
#if defined(_WIN32)
    // The Windows C library's malloc guarantees only 8 bytes on 32-bit systems.
    return _aligned_malloc(bytes, kBlockAlignment);
#else
    void* block = nullptr;
    return posix_memalign(&block, kBlockAlignment, bytes) == 0 ? block : nullptr;
#endif
}

void alignedFree(void* block) {
#if defined(_WIN32)
    _aligned_free(block);
#else
    std::free(block);
#endif
}

AlignedFloatBlock allocateAlignedFloats(std::size_t count) {
    return AlignedFloatBlock(static_cast<float*>(alignedAllocate(count * sizeof(float))));
}

bool cpuSupportsAvx() {
    // Also checks that the operating system saves the wide registers. The explicit
    // init makes the answer right even before the runtime's own constructors ran.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

bool cpuSupportsAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool cpuSupportsAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}

ScopedFloatingPointMode::ScopedFloatingPointMode() : savedSseState(_mm_getcsr()) {
    _mm_setcsr(kEngineSseState);
}

ScopedFloatingPointMode::~ScopedFloatingPointMode() {
    _mm_setcsr(savedSseState);
}
