// The engine's own pow, sin and cos at double precision: the same bits on every
// build and every CPU, at most 1 ulp from the correctly rounded result for every
// argument, with C99's values for zeros, infinities and NaN. The engine does not use
// the C library's versions, whose last bits differ between libraries and, on
// 32-bit Windows, with the x87 precision the host leaves set.
//
// Each instruction set's kernels compute exactly the scalar twin's operations, lane
// by lane, and are tested against it bit for bit. All of them are real-time safe: no
// allocation, lock or I/O, whatever the arguments.
#pragma once

/// The scalar twin, one value at a time.
double powScalar(double base, double exponent);
double sinScalar(double x);
double cosScalar(double x);

struct PowSinKernelSet {
    const char* name;
    /// result[i] = pow(base[i], exponent[i]) for 0 <= i < count. result may be the
    /// same array as either input; no other overlap.
    void (*pow)(const double* base, const double* exponent, double* result, int count);
    /// result[i] = sin(x[i]) for 0 <= i < count; result may be x.
    void (*sin)(const double* x, double* result, int count);
};

const PowSinKernelSet& scalarPowSinKernels();
/// 2 lanes; every x86 CPU the plug-in supports has SSE2.
const PowSinKernelSet& sse2PowSinKernels();
/// 4 lanes; only on CPUs with AVX2.
const PowSinKernelSet& avx2PowSinKernels();
/// 8 lanes; only on CPUs with AVX-512F.
const PowSinKernelSet& avx512PowSinKernels();

/// True when this CPU (and its operating system) runs the set's instructions.
bool cpuRunsPowSinKernels(const PowSinKernelSet& set);

/// The set the engine uses: the widest this CPU runs, unless one was pinned.
const PowSinKernelSet& activePowSinKernels();
/// For benchmarks and tests: makes `set` (one this CPU runs) the active one; null
/// returns to the widest. Not for use while audio runs.
void pinPowSinKernels(const PowSinKernelSet* set);
