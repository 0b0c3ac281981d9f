// The pow and sin kernels of each instruction set: each pair is defined in its own
// file, compiled for that set alone, and called only through the kernel sets of
// pow_sin.h once the CPU was checked.
#pragma once

void powArraysScalar(const double* base, const double* exponent, double* result, int count);
void sinArraysScalar(const double* x, double* result, int count);
void powArraysSse2(const double* base, const double* exponent, double* result, int count);
void sinArraysSse2(const double* x, double* result, int count);
void powArraysAvx2(const double* base, const double* exponent, double* result, int count);
void sinArraysAvx2(const double* x, double* result, int count);
void powArraysAvx512(const double* base, const double* exponent, double* result, int count);
void sinArraysAvx512(const double* x, double* result, int count);
