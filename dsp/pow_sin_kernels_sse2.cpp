// The pow and sin kernels, 2 lanes at a time; this file alone is compiled for
// its instruction set, and its functions are called only after the CPU was checked.
#include "dsp/pow_lanes.h"
#include "dsp/pow_sin_kernels.h"
#include "dsp/sin_lanes.h"

void powArraysSse2(const double* base, const double* exponent, double* result, int count) {
    powOverArrays<Double2>(base, exponent, result, count);
}

void sinArraysSse2(const double* x, double* result, int count) { sinOverArrays<Double2>(x, result, count); }
