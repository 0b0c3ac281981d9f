#include <atomic>

#include "dsp/platform.h"
#include "dsp/pow_sin.h"
#include "dsp/pow_sin_kernels.h"

namespace {

constexpr PowSinKernelSet kScalar{"scalar", powArraysScalar, sinArraysScalar};
constexpr PowSinKernelSet kSse2{"sse2", powArraysSse2, sinArraysSse2};
constexpr PowSinKernelSet kAvx2{"avx2", powArraysAvx2, sinArraysAvx2};
constexpr PowSinKernelSet kAvx512{"avx512", powArraysAvx512, sinArraysAvx512};

// The set in use: null until the first call looks at the CPU. No lock and no
// guarded static, so that the first call may come from the audio thread.
std::atomic<const PowSinKernelSet*> active{nullptr};

const PowSinKernelSet& widest() {
    return cpuSupportsAvx512() ? kAvx512 : cpuSupportsAvx2() ? kAvx2 : kSse2;
}

}  // namespace

const PowSinKernelSet& scalarPowSinKernels() { return kScalar; }
const PowSinKernelSet& sse2PowSinKernels() { return kSse2; }
const PowSinKernelSet& avx2PowSinKernels() { return kAvx2; }
const PowSinKernelSet& avx512PowSinKernels() { return kAvx512; }

bool cpuRunsPowSinKernels(const PowSinKernelSet& set) {
    if (&set == &kAvx512) return cpuSupportsAvx512();
    if (&set == &kAvx2) return cpuSupportsAvx2();
    return true;
}

const PowSinKernelSet& activePowSinKernels() {
    const PowSinKernelSet* set = active.load(std::memory_order_relaxed);
    if (set == nullptr) {
        set = &widest();
        active.store(set, std::memory_order_relaxed);
    }
    return *set;
}

void pinPowSinKernels(const PowSinKernelSet* set) { active.store(set, std::memory_order_relaxed); }
