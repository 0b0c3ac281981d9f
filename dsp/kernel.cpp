/*
 * Evaluates the prototype filter in double precision and rounds it to float taps. Each table
 * builder runs designKernel into its own stack copy, then only reorders and duplicates taps, so
 * neither table depends on the other.
 */
#include "dsp/kernel.h"

#include <array>
#include <cmath>

#include "dsp/oversampling.h"
#include "dsp/pow_sin.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kInverseOversampling = 0.0625;
constexpr double kCutoffPerOversampling = 15.0;  // cutoff at 15/16 of the host's Nyquist
constexpr double kNegligibleTap = 1e-7;

using Kernel = std::array<float, kKernelTaps>;

}  // namespace

double designKernel(float* kernel) {
    double sum = 0.0;
    for (int i = 0; i < kKernelTaps; ++i) {
        const double n = i - kKernelTaps / 2;
        const double a = (n * kInverseOversampling) * kPi;
        const double x = a * kCutoffPerOversampling * kInverseOversampling;
        // At the centre, i = 256, x is 0 and the division would give NaN, so the limit 1 is used.
        const double sinc = std::fabs(x) < kNegligibleTap ? 1.0 : sinScalar(x) / x;
        const double theta = a * kInverseOversampling;
        const double window = 0.08 * cosScalar(2.0 * theta) + (0.5 * cosScalar(theta) + 0.42);
        double tap = sinc * window;
        // At i = 0 the window cancels, 0.08 - 0.5 + 0.42, leaving at most rounding residue; such
        // taps become exactly zero, in the sum too.
        if (std::fabs(tap) < kNegligibleTap) tap = 0.0;
        kernel[i] = static_cast<float>(tap);
        sum = tap + sum;
    }
    return sum;
}

double buildUpsampleTable(float* table) {
    Kernel h;
    const double sum = designKernel(h.data());
    for (int block = 0; block < kUpsampleBlocks; ++block) {
        for (int phase = 0; phase < kOversampling; ++phase) {
            float* row = table + kUpsampleBlockLength * block + kUpsampleRowLength * phase;
            for (int j = 0; j < kHistoryFrames; ++j) {
                const int branchTap = (j + block - 1) & (kHistoryFrames - 1);
                // In block 0, j = 0 gives -1, which the mask turns into 31: phase 0 starts at tap
                // 511, and j = 1 reads tap 15.
                row[j] = row[j + kHistoryFrames] = h[kOversampling - 1 - phase + kOversampling * branchTap];
            }
        }
    }
    return sum;
}

double buildDownsampleTable(float* table) {
    Kernel h;
    const double sum = designKernel(h.data());
    // Entry 0 takes tap 496 and entry 16 takes tap 0.
    for (int m = 0; m < kKernelTaps; ++m)
        table[m] = table[m + kKernelTaps] = h[(m + kKernelTaps - kOversampling) & (kKernelTaps - 1)];
    return sum;
}
