// The pow and sin kernels, 4 lanes at a time; this file alone is compiled for
// its instruction set, and its functions are called only after the CPU was checked.
#include "dsp/pow_lanes.h"
#include "dsp/pow_sin_kernels.h"
#include "dsp/sin_lanes.h"

void powArraysAvx2(const double* base, const double* exponent, double* result, int count) {
    powOverArrays<Double4>(base, exponent, result, count);
}

void sinArraysAvx2(const double* x, double* result, int count) { sinOverArrays<Double4>(x, result, count); }
