// OMBRELUX_ASSERT states a precondition or invariant the code relies on. Builds
// with OMBRELUX_CONTRACTS defined (the sanitizer build, and the layers the unit
// tests link) check it and abort with the condition's text; the release plug-in
// compiles it to nothing, without evaluating the condition, so its code and its
// output are what they would be without the line.
#pragma once

#include <cstdint>

#if defined(OMBRELUX_CONTRACTS)
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void ombreluxContractBroken(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: contract broken: %s\n", file, line, condition);
    std::abort();
}

#define OMBRELUX_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ombreluxContractBroken(#condition, __FILE__, __LINE__))
#else
#define OMBRELUX_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#endif

/// Whether `pointer` sits on a multiple of `bytes`.
inline bool isAlignedTo(const void* pointer, uintptr_t bytes) {
    return reinterpret_cast<uintptr_t>(pointer) % bytes == 0;
}

/// Whether the `count` floats from `a` and the `count` floats from `b` share no byte.
inline bool floatsApart(const float* a, const float* b, int count) {
    return a + count <= b || b + count <= a;
}
