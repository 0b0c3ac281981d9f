// The few things the signal engine needs from the platform: 16-byte-aligned blocks
// and control over how the FPU treats subnormal numbers. Every platform difference
// of the engine lives here.
#pragma once

#include <cstddef>
#include <memory>

/// Allocates `bytes` aligned to 16 bytes, or returns null. Not for the audio thread.
void* alignedAllocate(std::size_t bytes);
/// Releases a block from `alignedAllocate`; null is allowed.
void alignedFree(void* block);

struct AlignedFree {
    void operator()(float* block) const { alignedFree(block); }
};

/// An owned, 16-byte-aligned block of floats; empty when the allocation failed.
using AlignedFloatBlock = std::unique_ptr<float[], AlignedFree>;

/// Allocates `count` floats aligned to 16 bytes (contents undefined), or an empty block.
AlignedFloatBlock allocateAlignedFloats(std::size_t count);

/// While alive, the SSE unit flushes subnormal results to zero and reads subnormal
/// inputs as zero. Decaying filters in silence would otherwise spend most of their
/// time on subnormals. The caller's control word comes back on destruction.
class ScopedDenormalFlush {
public:
    ScopedDenormalFlush();
    ~ScopedDenormalFlush();
    ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
    ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;

private:
    unsigned savedControl;
};
