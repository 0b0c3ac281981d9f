// The few things the signal engine needs from the platform: aligned blocks, the
// CPU's instruction sets, and the floating-point state it computes in.
// Every platform difference of the engine lives here.
#pragma once

#include <cstddef>
#include <memory>

/// Alignment of every block of the engine: a cache line, which covers the 16 bytes
/// of the SSE kernels' aligned loads and the 32 of the AVX ones.
constexpr std::size_t kAlignedBlockBytes = 64;

/// Allocates `bytes` aligned to kAlignedBlockBytes, or returns null. Not for the audio thread.
void* alignedAllocate(std::size_t bytes);
/// Releases a block from `alignedAllocate`; null is allowed.
void alignedFree(void* block);

struct AlignedFree {
    void operator()(float* block) const { alignedFree(block); }
};

/// An owned, aligned block of floats; empty when the allocation failed.
using AlignedFloatBlock = std::unique_ptr<float[], AlignedFree>;

/// Allocates `count` aligned floats (contents undefined), or an empty block.
AlignedFloatBlock allocateAlignedFloats(std::size_t count);

/// True when the CPU and the operating system run AVX instructions.
bool cpuSupportsAvx();
/// True when the CPU and the operating system run AVX2 instructions.
bool cpuSupportsAvx2();
/// True when the CPU and the operating system run AVX-512F instructions.
bool cpuSupportsAvx512();

/// While alive, the floating-point units run in the one state the signal engine is
/// defined in, whatever state the host's thread was given: round to nearest (another
/// rounding mode would change every output bit), every exception masked (hosts that
/// unmask some would trap on NaN or infinity input), subnormal results flushed to zero
/// and subnormal inputs read as zero (decaying filters in silence would otherwise
/// spend most of their time on subnormals), and no exception flag raised yet. The
/// caller's state comes back exactly on destruction, its exception flags included:
/// what the engine raises inside is its own business, not the host's. The engine
/// does no x87 arithmetic, so the x87 unit is left as the host set it.
class ScopedFloatingPointMode {
public:
    ScopedFloatingPointMode();
    ~ScopedFloatingPointMode();
    ScopedFloatingPointMode(const ScopedFloatingPointMode&) = delete;
    ScopedFloatingPointMode& operator=(const ScopedFloatingPointMode&) = delete;

private:
    unsigned savedSseState;
};
