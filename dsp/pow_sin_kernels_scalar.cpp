// The scalar twin of the pow and sin kernels, and the reduction of huge sine
// arguments that every width shares.
#include "dsp/pow_sin.h"
#include "dsp/pow_lanes.h"
#include "dsp/pow_sin_kernels.h"
#include "dsp/sin_lanes.h"

namespace {

constexpr int kWindowWords = 7;  // 224 bits of 2/pi: 137 bits below the fraction's last

/// Bits [lowBit, lowBit + 64) of the little-endian 32-bit word array `words`.
uint64_t bitsFrom(const uint32_t* words, int lowBit) {
    const int word = lowBit / 32;
    const int offset = lowBit % 32;
    const uint64_t low = words[word] | static_cast<uint64_t>(words[word + 1]) << 32;
    if (offset == 0) return low;
    return low >> offset | static_cast<uint64_t>(words[word + 2]) << (64 - offset);
}

/// v < 2^53 as a double, by its bits: 32-bit x86 would convert on the x87 unit.
double exactDouble(uint64_t v) {
    const double half = __builtin_bit_cast(double, (v >> 1) | 0x4330000000000000u) - 0x1p52;  // below 2^52
    return half * 2.0 + ((v & 1) != 0 ? 1.0 : 0.0);
}

double powerOfTwo(int exponent) {  // normal range only
    return __builtin_bit_cast(double, static_cast<uint64_t>(exponent + 1023) << 52);
}

/// The reduction of a finite |x| > 2^50 (Payne-Hanek): x = M 2^E with M a 53-bit
/// integer, and x 2/pi mod 4 from the window of 2/pi's bits that can change it.
Reduction<double> reduceHuge(double x) {
    const uint64_t bits = __builtin_bit_cast(uint64_t, x);
    const uint64_t m = (bits & kMantissaBits) | (uint64_t{1} << 52);
    const int e = static_cast<int>((bits >> 52) & 0x7FF) - 1075;  // >= -2 here

    // Bit i of 2/pi (weight 2^-i) adds M 2^(e-i): a multiple of 4 for i <= e - 2.
    const int firstWord = e >= 2 ? (e - 2) / 32 : 0;
    uint32_t window[kWindowWords];  // little-endian
    for (int w = 0; w < kWindowWords; ++w) window[w] = kTwoOverPiBits[firstWord + kWindowWords - 1 - w];
    const uint32_t mWords[2] = {static_cast<uint32_t>(m), static_cast<uint32_t>(m >> 32)};
    uint32_t product[kWindowWords + 3] = {};
    for (int j = 0; j < 2; ++j) {
        uint64_t carry = 0;
        for (int i = 0; i < kWindowWords; ++i) {
            const uint64_t t = static_cast<uint64_t>(window[i]) * mWords[j] + product[i + j] + carry;
            product[i + j] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        product[kWindowWords + j] = static_cast<uint32_t>(carry);
    }
    // The product's bit `unitBit` has weight 2^0.
    const int unitBit = 32 * (firstWord + kWindowWords) - e;
    uint64_t quadrant = bitsFrom(product, unitBit) & 3;
    uint64_t fractionHi = bitsFrom(product, unitBit - 64);
    uint64_t fractionLo = bitsFrom(product, unitBit - 128);

    // A fraction of a half or more counts from the next quadrant, negatively.
    const bool negative = (fractionHi >> 63) != 0;
    if (negative) {
        fractionLo = ~fractionLo + 1;
        fractionHi = ~fractionHi + (fractionLo == 0 ? 1 : 0);
        quadrant += 1;
    }
    // The fraction (times 2^128) is at least 2^66 for any double x; normalise it.
    const int shift = __builtin_clzll(fractionHi | 1);
    const uint64_t top = fractionHi << shift | (shift != 0 ? fractionLo >> (64 - shift) : 0);
    const uint64_t rest = fractionLo << shift;
    const double f = exactDouble(top >> 11) * powerOfTwo(-53 - shift);
    const double fLow = exactDouble((top & 0x7FF) << 42 | rest >> 22) * powerOfTwo(-106 - shift);

    // r = f pi/2 in double-double.
    const Pair<double> p = twoProduct(f, kHalfPi1);
    Pair<double> r = fastTwoSum(p.hi, p.lo + (f * kHalfPi2 + fLow * kHalfPi1));
    if (negative) r = {-r.hi, -r.lo};
    if (x < 0.0) {
        r = {-r.hi, -r.lo};
        quadrant = 0 - quadrant;
    }
    return {r, quadrant};
}

}  // namespace

double sinOfHugeArgument(double x, int quarterTurns) {
    if (!(magnitudeOf(x) < kInfinity)) return x - x;  // NaN for infinities and NaN
    Reduction<double> reduced = reduceHuge(x);
    reduced.quadrant += static_cast<uint64_t>(quarterTurns);
    return sinOfReduced(reduced);
}

double powScalar(double base, double exponent) { return powLanes(base, exponent); }
double sinScalar(double x) { return sinLanes(x, 0); }
double cosScalar(double x) { return sinLanes(x, 1); }

void powArraysScalar(const double* base, const double* exponent, double* result, int count) {
    powOverArrays<double>(base, exponent, result, count);
}
void sinArraysScalar(const double* x, double* result, int count) { sinOverArrays<double>(x, result, count); }
