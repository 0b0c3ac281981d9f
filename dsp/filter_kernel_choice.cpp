/*
 * Uses the AVX kernels if the CPU check passes, otherwise SSE3.
 */
#include "dsp/filter_kernels.h"
#include "dsp/platform.h"

const FilterKernelSet& bestFilterKernels() {
    static const FilterKernelSet& best = cpuSupportsAvx() ? avxFilterKernels() : sse3FilterKernels();
    return best;
}
