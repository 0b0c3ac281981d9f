// The engine's own pow and sin, written once for any number of lanes: `double` for
// the scalar twin, GCC vector types of 2, 4 or 8 doubles for the SSE2, AVX2 and
// AVX-512 files, which include this header under their own instruction-set flags.
// Every lane performs the same IEEE operations in the same order (the tree is
// compiled with -ffp-contract=off, and nothing here uses fused multiply-adds), so
// all widths give the same bits. Everything lives in an anonymous namespace: each
// instruction-set file gets its own copy, and no code compiled for a wide
// instruction set can be picked by the linker for another file.
//
// pow: exp(y * log x). log x = k ln2 - log(inverse) + log1p(m * inverse - 1), with
// the mantissa m split so that m * inverse - 1 comes out exactly, and the sum kept
// as a double-double; y * log x is formed exactly as a double-double too (Dekker's
// product), then exp by 2^(j/128) from a table times a short polynomial.
// sin: x - n pi/2 chained through exact sums, with pi/2 in parts short enough that
// n times each is exact up to |x| = 2^29 (31-bit parts below 2^22, 24-bit ones
// above), and with Dekker's products up to 2^50; beyond that a Payne-Hanek
// reduction over the bits of 2/pi in integer arithmetic (a plain scalar function,
// called lane by lane).
// Polynomials are Taylor series cut where the next term is below 2^-60 relative.
//
// Real-time safe: no allocation, lock or library call.
#pragma once

#include <cstdint>

#include "dsp/pow_sin_tables.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

/// sin(x + quarterTurns * pi/2) for |x| > 2^50 or x not finite, by the scalar twin;
/// the vector widths call it for such lanes so that they give its bits.
double sinOfHugeArgument(double x, int quarterTurns);

// Every helper is inlined into the kernel loop: a call would pass wide vectors
// through memory.
#define OMBRELUX_LANE_INLINE inline __attribute__((always_inline))

namespace {

typedef double Double2 __attribute__((vector_size(16)));
typedef uint64_t Word2 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
typedef uint64_t Word4 __attribute__((vector_size(32)));
typedef double Double8 __attribute__((vector_size(64)));
typedef uint64_t Word8 __attribute__((vector_size(64)));
typedef double Double16 __attribute__((vector_size(128)));
typedef uint64_t Word16 __attribute__((vector_size(128)));
typedef double Double32 __attribute__((vector_size(256)));
typedef uint64_t Word32 __attribute__((vector_size(256)));

template <class D>
struct LaneInfo;
template <>
struct LaneInfo<double> {
    using Word = uint64_t;
    static constexpr int width = 1;
};
template <>
struct LaneInfo<Double2> {
    using Word = Word2;
    static constexpr int width = 2;
};
template <>
struct LaneInfo<Double4> {
    using Word = Word4;
    static constexpr int width = 4;
};
template <>
struct LaneInfo<Double8> {
    using Word = Word8;
    static constexpr int width = 8;
};
template <>
struct LaneInfo<Double16> {
    using Word = Word16;
    static constexpr int width = 16;
};
template <>
struct LaneInfo<Double32> {
    using Word = Word32;
    static constexpr int width = 32;
};

template <class D>
using WordOf = typename LaneInfo<D>::Word;

template <class D>
OMBRELUX_LANE_INLINE WordOf<D> bitsOf(D x) {
    if constexpr (LaneInfo<D>::width == 1)
        return __builtin_bit_cast(uint64_t, x);
    else
        return (WordOf<D>)x;
}

template <class D>
OMBRELUX_LANE_INLINE D doublesOf(WordOf<D> w) {
    if constexpr (LaneInfo<D>::width == 1)
        return __builtin_bit_cast(double, w);
    else
        return (D)w;
}

/// c in every lane (c - 0 keeps the sign of a zero).
template <class D>
OMBRELUX_LANE_INLINE D splat(double c) {
    if constexpr (LaneInfo<D>::width == 1)
        return c;
    else
        return c - D{};
}

template <class D>
OMBRELUX_LANE_INLINE D gather(const double* table, WordOf<D> index) {
    constexpr int width = LaneInfo<D>::width;
    if constexpr (width == 1) {
        return table[index];
    } else {
        D lanes;
#if defined(__AVX512F__)
        if constexpr (width % 8 == 0) {
            for (int k = 0; k < width; k += 8) {
                const __m512d part = _mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xFF,
                                                              _mm512_loadu_si512(reinterpret_cast<const char*>(&index) + 8 * k), table, 8);
                __builtin_memcpy(reinterpret_cast<char*>(&lanes) + 8 * k, &part, sizeof part);
            }
            return lanes;
        }
#endif
#if defined(__AVX2__)
        if constexpr (width % 4 == 0) {
            for (int k = 0; k < width; k += 4) {
                const __m256d part = _mm256_i64gather_pd(
                    table, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(reinterpret_cast<const char*>(&index) + 8 * k)), 8);
                __builtin_memcpy(reinterpret_cast<char*>(&lanes) + 8 * k, &part, sizeof part);
            }
            return lanes;
        }
#endif
        for (int k = 0; k < width; ++k) lanes[k] = table[index[k]];
        return lanes;
    }
}

/// Bit k set when lane k of the comparison result `m` is true; one instruction where
/// the instruction set has it, rather than taking the lanes out one by one.
template <class Mask>
OMBRELUX_LANE_INLINE unsigned laneBits(Mask m) {
#if defined(__AVX512F__)
    if constexpr (sizeof(Mask) == 64) return _mm512_test_epi64_mask((__m512i)m, (__m512i)m);
#endif
#if defined(__AVX__)
    if constexpr (sizeof(Mask) == 32) return static_cast<unsigned>(_mm256_movemask_pd((__m256d)m));
#endif
#if defined(__SSE2__)
    if constexpr (sizeof(Mask) == 16) return static_cast<unsigned>(_mm_movemask_pd((__m128d)m));
#endif
    unsigned bits = 0;
    for (unsigned k = 0; k < sizeof(Mask) / sizeof(int64_t); ++k) bits |= (m[k] != 0 ? 1u : 0u) << k;
    return bits;
}

template <class Mask>
OMBRELUX_LANE_INLINE bool allLanes(Mask m) {
    if constexpr (sizeof(Mask) <= sizeof(int64_t))
        return m != 0;
    else
        return laneBits(m) == (1u << (sizeof(Mask) / sizeof(int64_t))) - 1;
}

template <class Mask>
OMBRELUX_LANE_INLINE bool anyLane(Mask m) {
    if constexpr (sizeof(Mask) <= sizeof(int64_t))
        return m != 0;
    else
        return laneBits(m) != 0;
}

constexpr uint64_t kSignBit = 0x8000000000000000u;
constexpr uint64_t kMantissaBits = 0x000FFFFFFFFFFFFFu;
constexpr uint64_t kExponentOfOne = 0x3FF0000000000000u;
constexpr uint64_t kTopTwentyFractionBits = 0xFFFFFFFF00000000u;  // with sign and exponent
constexpr uint64_t kHalfOfTwentiethFractionBit = 0x0000000080000000u;
constexpr double kInfinity = __builtin_inf();
constexpr double kRoundingShift = 0x1.8p52;  // adding it rounds |v| < 2^51 to an integer
constexpr double kSplitter = 0x1p27 + 1.0;   // Veltkamp: hi keeps 26 bits, lo the rest

template <class D>
OMBRELUX_LANE_INLINE D magnitudeOf(D x) {
    return doublesOf<D>(bitsOf(x) & ~kSignBit);
}

/// hi + lo, |lo| at most half an ulp of hi.
template <class D>
struct Pair {
    D hi;
    D lo;
};

/// a + b exactly, for any a and b.
template <class D>
OMBRELUX_LANE_INLINE Pair<D> twoSum(D a, D b) {
    const D s = a + b;
    const D bPart = s - a;
    return {s, (a - (s - bPart)) + (b - bPart)};
}

/// a + b exactly, when a is zero or its exponent is not below b's.
template <class D>
OMBRELUX_LANE_INLINE Pair<D> fastTwoSum(D a, D b) {
    const D s = a + b;
    return {s, b - (s - a)};
}

template <class D>
OMBRELUX_LANE_INLINE Pair<D> halves(D a) {
    const D t = a * kSplitter;
    const D hi = t - (t - a);
    return {hi, a - hi};
}

/// a * b exactly (Dekker), from both factors already split into halves.
template <class D>
OMBRELUX_LANE_INLINE Pair<D> twoProduct(D a, Pair<D> aHalves, Pair<D> bHalves, D b) {
    const D p = a * b;
    const D e = ((aHalves.hi * bHalves.hi - p) + aHalves.hi * bHalves.lo + aHalves.lo * bHalves.hi) +
                aHalves.lo * bHalves.lo;
    return {p, e};
}

template <class D>
OMBRELUX_LANE_INLINE Pair<D> twoProduct(D a, D b) {
    return twoProduct(a, halves(a), halves(b), b);
}

/// a as 26 leading bits and the rest (27 bits) by masking: cheaper than halves and
/// never overflows, but the rest's square is not exact, so a product from these
/// carries an error of about 2^-106 of itself.
template <class D>
OMBRELUX_LANE_INLINE Pair<D> truncatedHalves(D a) {
    const D hi = doublesOf<D>(bitsOf(a) & 0xFFFFFFFFF8000000u);
    return {hi, a - hi};
}

/// a < b ? a : b, and a > b ? a : b: what x86's min and max instructions compute
/// (b when either is NaN), so every width gives the same lane values. AVX-512 does
/// as well with a compare and a masked move.
template <class D>
OMBRELUX_LANE_INLINE D lesserOf(D a, D b) {
#if defined(__AVX__)
    if constexpr (LaneInfo<D>::width == 4) return _mm256_min_pd(a, b);
#endif
#if defined(__SSE2__)
    if constexpr (LaneInfo<D>::width == 2) return _mm_min_pd(a, b);
#endif
    return a < b ? a : b;
}

template <class D>
OMBRELUX_LANE_INLINE D greaterOf(D a, D b) {
#if defined(__AVX__)
    if constexpr (LaneInfo<D>::width == 4) return _mm256_max_pd(a, b);
#endif
#if defined(__SSE2__)
    if constexpr (LaneInfo<D>::width == 2) return _mm_max_pd(a, b);
#endif
    return a > b ? a : b;
}

// ---- pow ----------------------------------------------------------------------

/// log x as a double-double, for finite x > 0 (relative error about 2^-68).
template <class D>
OMBRELUX_LANE_INLINE Pair<D> logPositive(D x) {
    using W = WordOf<D>;
    // Subnormal lanes are rare: a vector without one skips their scaling, which
    // would leave its lanes as they are.
    const auto subnormal = x < 0x1p-1022;
    const bool anySubnormal = anyLane(subnormal);
    const D scaled = anySubnormal ? (subnormal ? x * 0x1p52 : x) : x;
    const W bits = bitsOf(scaled);
    const W exponentField = bits >> 52;
    D k = doublesOf<D>(exponentField | 0x4330000000000000u) - (0x1p52 + 1023.0);
    if (anySubnormal) k = subnormal ? k - 52.0 : k;
    const W index = (bits >> (52 - kLogTableBits)) & ((1u << kLogTableBits) - 1);
    const D m = doublesOf<D>((bits & kMantissaBits) | kExponentOfOne);
    const D inverse = gather<D>(kLogInverse, index);
    const D logHi = gather<D>(kLogOfInverseHi, index);
    const D logLo = gather<D>(kLogOfInverseLo, index);

    // m = mHi + mLo with mHi rounded to 20 bits of fraction (2 at most), so that near
    // 1/inverse neither part cancels the other. The inverse has 9 bits, so
    // mHi * inverse (30 bits) and mLo * inverse (40 bits) are exact, and the first is
    // within 1/64 of 1, so subtracting 1 is exact too: r = rHi + rLo exactly, rHi a
    // multiple of 2^-29 below 2^-6.9 (23 bits). So rHi^2 is exact, and rHi - rHi^2/2,
    // a multiple of 2^-59 below 2^-6, as well.
    const D mHi = doublesOf<D>((bitsOf(m) + kHalfOfTwentiethFractionBit) & kTopTwentyFractionBits);
    const D rHi = mHi * inverse - 1.0;
    const D rLo = (m - mHi) * inverse;
    const D headOfHi = rHi - (rHi * 0.5) * rHi;
    const Pair<D> head = twoSum(headOfHi, rLo);

    // log1p(r) = rHi - rHi^2/2 + rLo - rLo (rHi + rLo/2) + r^3 (1/3 - r/4 + ... + r^6/9), |r| < 0.0066.
    const D c = rHi + rLo;
    const D series =
        1.0 / 3 + c * (-0.25 + c * (0.2 + c * (-1.0 / 6 + c * (1.0 / 7 + c * (-0.125 + c * (1.0 / 9))))));
    const D cubic = ((c * c) * c) * series;
    const D low = (head.lo - rLo * (rHi + 0.5 * rLo)) + cubic;

    // k * kLn2Hi and logHi are multiples of 2^-42 below 2^10: their sum is exact.
    const D a = k * kLn2Hi + logHi;
    const Pair<D> b = twoSum(a, head.hi);
    const D tail = b.lo + (low + (k * kLn2Lo + logLo));
    return fastTwoSum(b.hi, tail);
}

constexpr double kOneScaleLimit = 704.0;  // e^704 and e^-704 and their binades are normal

/// e^(t.hi + t.lo) for |t.hi| <= 800, including overflow to infinity and gradual
/// underflow (each with one rounding).
template <class D>
OMBRELUX_LANE_INLINE D expOfPair(Pair<D> t) {
    using W = WordOf<D>;
    const D shifted = t.hi * kStepsPerUnit + kRoundingShift;
    const D steps = shifted - kRoundingShift;  // t / (ln2/128), rounded: |steps| < 2^18
    const W stepBits = bitsOf(shifted);         // 0x4338000000000000 + steps
    const W j = stepBits & ((1u << kExpTableBits) - 1);
    // steps * kLn2StepHi is exact and close to t.hi, so the difference is exact.
    const D s = ((t.hi - steps * kLn2StepHi) - steps * kLn2StepLo) + t.lo;  // |s| < 0.0028
    const D p = s + (s * s) * (0.5 + s * (1.0 / 6 + s * (1.0 / 24 + s * (1.0 / 120))));
    const D tableHi = gather<D>(kExp2Hi, j);
    const D tableLo = gather<D>(kExp2Lo, j);
    const D mantissa = tableHi + (tableLo + tableHi * p);
    const W binades = (stepBits - 0x4334000000000000u) >> kExpTableBits;  // + 2^43, shifted out below
    // Where the result and 2^floor(steps / 128) are normal numbers, one exact scaling
    // gives the same bits as the two below: a vector whose lanes all are takes it.
    if (allLanes(magnitudeOf(t.hi) < kOneScaleLimit)) return mantissa * doublesOf<D>((binades + 1023) << 52);
    // 2^floor(steps / 128) as two factors, each a normal number over the whole range.
    const W firstHalf = binades >> 1;
    const W secondHalf = binades - firstHalf;
    const D scale1 = doublesOf<D>((firstHalf + 1023) << 52);
    const D scale2 = doublesOf<D>((secondHalf + 1023) << 52);
    return (mantissa * scale1) * scale2;
}

/// pow(x, y) as C99 defines it, within 1 ulp of the correctly rounded result.
template <class D>
OMBRELUX_LANE_INLINE D powLanes(D x, D y) {
    const D ax = magnitudeOf(x);
    const D ay = magnitudeOf(y);

    // Lanes whose base is 0, infinite or NaN compute garbage here and are replaced below.
    const Pair<D> logX = logPositive(ax);
    // Keeps the product finite; a NaN y stays NaN.
    const D yClamped = greaterOf(splat<D>(-0x1p900), lesserOf(splat<D>(0x1p900), y));
    const Pair<D> product = twoProduct(yClamped, truncatedHalves(yClamped), truncatedHalves(logX.hi), logX.hi);
    const Pair<D> t = fastTwoSum(product.hi, product.lo + yClamped * logX.lo);
    const auto outOfRange = magnitudeOf(t.hi) > 800.0;
    const bool anyOutOfRange = anyLane(outOfRange);
    const Pair<D> tInRange{anyOutOfRange ? (outOfRange ? D{} : t.hi) : t.hi,
                           anyOutOfRange ? (outOfRange ? D{} : t.lo) : t.lo};
    D result = expOfPair(tInRange);
    // A normal positive base, an exponent that needs no clamp and a result in range:
    // none of the replacements below would change anything (x = 1 and y = 0 give 1).
    const auto plain = (x >= 0x1p-1022) & (x < kInfinity) & (ay <= 0x1p900) & (magnitudeOf(t.hi) <= 800.0);
    if (allLanes(plain)) return result;
    result = outOfRange ? (t.hi > 0.0 ? splat<D>(kInfinity) : D{}) : result;

    const auto yBelow2p52 = ay < 0x1p52;
    const D yShifted = yBelow2p52 ? ay + 0x1p52 : ay;  // an integer's parity is the last bit
    const auto yFraction = yBelow2p52 & ((ay + 0x1p52) - 0x1p52 != ay);
    const auto yOdd = (ay < 0x1p53) & (yFraction == 0) & ((bitsOf(yShifted) & 1) == 1);
    const auto xNegative = (bitsOf(x) >> 63) == 1;

    result = (xNegative & yFraction) ? splat<D>(__builtin_nan("")) : result;
    result = ax == 0.0 ? (y < 0.0 ? splat<D>(kInfinity) : D{}) : result;
    result = ax == kInfinity ? (y < 0.0 ? D{} : splat<D>(kInfinity)) : result;
    result = (xNegative & yOdd) ? -result : result;
    const D infiniteY = ax == 1.0 ? splat<D>(1.0) : ((ax < 1.0) == (y < 0.0) ? splat<D>(kInfinity) : D{});
    result = ay == kInfinity ? infiniteY : result;
    // A NaN argument comes back quieted; x + x rather than x + y, whose operands the
    // compiler may swap, so that every width returns the same NaN.
    result = y != y ? y + y : result;
    result = x != x ? x + x : result;
    return ((x == 1.0) | (y == 0.0)) ? splat<D>(1.0) : result;
}

// ---- sin and cos ----------------------------------------------------------------

constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
constexpr double kFastReductionLimit = 0x1p50;

/// x = (quadrant + 4i) pi/2 + r.hi + r.lo, |r| <= pi/4 (a hair more when rounded).
template <class D>
struct Reduction {
    Pair<D> r;
    WordOf<D> quadrant;  // in the last two bits
};


template <class D>
OMBRELUX_LANE_INLINE Pair<D> constantHalves(double c) {
    const Pair<double> h = halves(c);
    return {splat<D>(h.hi), splat<D>(h.lo)};
}

constexpr double kShortReductionLimit = 0x1p22;

/// Cody-Waite for |x| <= 2^22: there n < 2^22, so n times each 31-bit part of pi/2
/// is exact, the first difference is exact, and the rest goes through exact sums.
template <class D>
OMBRELUX_LANE_INLINE Reduction<D> reduceShortByHalfPi(D x) {
    const D shifted = x * kTwoOverPi + kRoundingShift;
    const D n = shifted - kRoundingShift;
    const Pair<D> s1 = twoSum(x - n * kShortHalfPi1, n * -kShortHalfPi2);
    const Pair<D> s2 = twoSum(s1.hi, n * -kShortHalfPi3);
    const D low = (s1.lo + s2.lo) - n * kShortHalfPi4;
    return {twoSum(s2.hi, low), bitsOf(shifted)};
}

constexpr double kMediumReductionLimit = 0x1p29;

/// The same with five parts of 24 bits for |x| <= 2^29, where n < 2^29: each
/// product is exact, and so is the first difference (x and n times the first part
/// are multiples of 2^-30 within 2^4 of each other). n is never one off there.
template <class D>
OMBRELUX_LANE_INLINE Reduction<D> reduceMediumByHalfPi(D x) {
    const D shifted = x * kTwoOverPi + kRoundingShift;
    const D n = shifted - kRoundingShift;
    const Pair<D> s1 = twoSum(x - n * kMediumHalfPi1, n * -kMediumHalfPi2);
    const Pair<D> s2 = twoSum(s1.hi, n * -kMediumHalfPi3);
    const Pair<D> s3 = twoSum(s2.hi, n * -kMediumHalfPi4);
    const D low = ((s1.lo + s2.lo) + s3.lo) - n * kMediumHalfPi5;
    return {twoSum(s3.hi, low), bitsOf(shifted)};
}

/// Cody-Waite with exact products, for |x| <= 2^50; other lanes give garbage.
template <class D>
OMBRELUX_LANE_INLINE Reduction<D> reduceByHalfPi(D x) {
    D shifted = x * kTwoOverPi + kRoundingShift;
    const D n = shifted - kRoundingShift;
    const Pair<D> nHalves = halves(n);
    const Pair<D> p1 = twoProduct(n, nHalves, constantHalves<D>(kHalfPi1), splat<D>(kHalfPi1));
    const Pair<D> p2 = twoProduct(n, nHalves, constantHalves<D>(kHalfPi2), splat<D>(kHalfPi2));
    const Pair<D> p3 = twoProduct(n, nHalves, constantHalves<D>(kHalfPi3), splat<D>(kHalfPi3));
    // n pi/2 is within 1 of x: the first difference is exact; then every term down
    // to 2^-100 of the result goes in through an exact sum, so that only rounding
    // errors of that size are summed in plain arithmetic.
    const Pair<D> s1 = twoSum(x - p1.hi, -p1.lo);
    const Pair<D> s2 = twoSum(s1.hi, -p2.hi);
    const Pair<D> s3 = twoSum(s2.hi, -p2.lo);
    const Pair<D> s4 = twoSum(s3.hi, s1.lo);
    const Pair<D> s5 = twoSum(s4.hi, -p3.hi);
    const D low = (((s2.lo + s3.lo) + (s4.lo + s5.lo)) - p3.lo) - n * kHalfPi4;
    Pair<D> r = twoSum(s5.hi, low);

    // x * 2/pi is rounded, so n may be one off for large x: take a quarter turn back.
    const D turn = r.hi > kQuarterPi ? splat<D>(1.0) : (r.hi < -kQuarterPi ? splat<D>(-1.0) : D{});
    r = fastTwoSum(r.hi - turn * kHalfPi1, r.lo - turn * kHalfPi2);
    shifted = shifted + turn;
    return {r, bitsOf(shifted)};
}

// The series of sin r / r - 1 and of cos r - 1 + r^2/2, in powers of z = r^2, from
// the lowest term on: -1/3!, 1/5!, ... and 1/4!, -1/6!, ...
constexpr int kSmallSeriesTerms = 8;
constexpr double kSinSeries[kSmallSeriesTerms] = {-1.0 / 6,        1.0 / 120,         -1.0 / 5040,
                                                  1.0 / 362880,    -1.0 / 39916800,   1.0 / 6227020800,
                                                  -1.0 / 1307674368000, 1.0 / 355687428096000};
constexpr double kCosSeries[kSmallSeriesTerms] = {1.0 / 24,          -1.0 / 720,         1.0 / 40320,
                                                  -1.0 / 3628800,    1.0 / 479001600,    -1.0 / 87178291200,
                                                  1.0 / 20922789888000, -1.0 / 6402373705728000};

/// c[0] + z (c[1] + z (... + z c[7])), where c(k) gives term k in every lane.
template <class D, class Coefficient>
OMBRELUX_LANE_INLINE D seriesIn(D z, Coefficient c) {
    D sum = c(kSmallSeriesTerms - 1);
    for (int k = kSmallSeriesTerms - 2; k >= 0; --k) sum = c(k) + z * sum;
    return sum;
}

/// sin r for |r| <= pi/4: r - r^3/3! + ... + r^17/17!, and r.lo cos r.
template <class D>
OMBRELUX_LANE_INLINE D sinOfSmall(Pair<D> r) {
    const D h = r.hi;
    const D z = h * h;
    const D series = seriesIn(z, [](int k) { return splat<D>(kSinSeries[k]); });
    return h + ((h * z) * series + r.lo * (1.0 - 0.5 * z));
}

/// cos r for |r| <= pi/4: 1 - r^2/2 + r^4/4! - ... - r^18/18! with r^2/2 exact, and -r.lo sin r.
template <class D>
OMBRELUX_LANE_INLINE D cosOfSmall(Pair<D> r) {
    const D h = r.hi;
    const D z = h * h;
    const Pair<D> square = twoProduct(h, h);
    const Pair<D> head = fastTwoSum(splat<D>(1.0), square.hi * -0.5);
    const D series = seriesIn(z, [](int k) { return splat<D>(kCosSeries[k]); });
    return head.hi + (((head.lo - square.lo * 0.5) + (z * z) * series) - h * r.lo);
}

/// cosOfSmall(r) in the `odd` lanes and sinOfSmall(r) in the others, with their bits,
/// by one series whose terms are chosen lane by lane: sinOfSmall's sum is
/// h + ((0 + h z S) - r.lo (z/2 - 1)) to the bit, the form of cosOfSmall's.
template <class D, class Mask>
OMBRELUX_LANE_INLINE D sinOrCosOfSmall(Pair<D> r, Mask odd) {
    const D h = r.hi;
    const D z = h * h;
    const Pair<D> square = twoProduct(h, h);
    const Pair<D> head = fastTwoSum(splat<D>(1.0), square.hi * -0.5);
    const D series = seriesIn(z, [odd](int k) { return odd ? splat<D>(kCosSeries[k]) : splat<D>(kSinSeries[k]); });
    const D lead = odd ? head.hi : h;
    const D first = odd ? head.lo - square.lo * 0.5 : D{};
    const D factor = odd ? z * z : h * z;
    const D last = odd ? h * r.lo : r.lo * (0.5 * z - 1.0);
    return lead + ((first + factor * series) - last);
}

/// sin(r + quadrant pi/2) for a reduced argument. A vector whose lanes all need the
/// same series computes only that one (neighbouring phases mostly share a quadrant);
/// a wider vector that mixes them computes one series with terms chosen per lane.
template <class D>
OMBRELUX_LANE_INLINE D sinOfReduced(Reduction<D> reduced) {
    const auto odd = (reduced.quadrant & 1) != 0;
    D value;
    if (allLanes(odd)) {
        value = cosOfSmall(reduced.r);
    } else if (!anyLane(odd)) {
        value = sinOfSmall(reduced.r);
    } else if constexpr (LaneInfo<D>::width >= 4) {
        value = sinOrCosOfSmall(reduced.r, odd);
    } else {
        // With two lanes, choosing the terms costs about as much as the second series.
        value = odd ? cosOfSmall(reduced.r) : sinOfSmall(reduced.r);
    }
    return (reduced.quadrant & 2) != 0 ? -value : value;
}

/// sin(x + quarterTurns pi/2) within 1 ulp for every finite x; C99's values for
/// zeros (sin keeps the sign), infinities and NaN.
template <class D>
OMBRELUX_LANE_INLINE D sinLanes(D x, int quarterTurns) {
    // Each lane takes the cheapest reduction its own |x| allows; a vector computes
    // only the reductions some lane takes (after a long silence, Water's phases all
    // need the medium one).
    const D ax = magnitudeOf(x);
    const auto isShort = ax <= kShortReductionLimit;
    Reduction<D> reduced;
    if (allLanes(isShort)) {
        reduced = reduceShortByHalfPi(x);
    } else {
        const auto medium = ax <= kMediumReductionLimit;
        reduced = reduceMediumByHalfPi(x);
        if (!allLanes(medium)) {
            const Reduction<D> wide = reduceByHalfPi(x);
            reduced = {{medium ? reduced.r.hi : wide.r.hi, medium ? reduced.r.lo : wide.r.lo},
                       medium ? reduced.quadrant : wide.quadrant};
        }
        if (anyLane(isShort)) {
            const Reduction<D> near = reduceShortByHalfPi(x);
            reduced = {{isShort ? near.r.hi : reduced.r.hi, isShort ? near.r.lo : reduced.r.lo},
                       isShort ? near.quadrant : reduced.quadrant};
        }
    }
    reduced.quadrant = reduced.quadrant + static_cast<uint64_t>(quarterTurns);
    D result = sinOfReduced(reduced);
    if (quarterTurns == 0) result = x == 0.0 ? x : result;
    const auto huge = (magnitudeOf(x) > kFastReductionLimit) | (x != x);
    if (anyLane(huge)) {
        if constexpr (LaneInfo<D>::width == 1) {
            result = sinOfHugeArgument(x, quarterTurns);
        } else {
            for (int k = 0; k < LaneInfo<D>::width; ++k)
                if (huge[k] != 0) result[k] = sinOfHugeArgument(x[k], quarterTurns);
        }
    }
    return result;
}

/// result[i] = pow(base[i], exponent[i]) for i < count, a vector of D at a time.
template <class D>
OMBRELUX_LANE_INLINE void powOverArrays(const double* base, const double* exponent, double* result, int count) {
    constexpr int width = LaneInfo<D>::width;
    int i = 0;
    // Two vectors at a time: their dependency chains overlap.
    for (; i + 2 * width <= count; i += 2 * width) {
        D x0, y0, x1, y1;
        __builtin_memcpy(&x0, base + i, sizeof x0);
        __builtin_memcpy(&y0, exponent + i, sizeof y0);
        __builtin_memcpy(&x1, base + i + width, sizeof x1);
        __builtin_memcpy(&y1, exponent + i + width, sizeof y1);
        const D r0 = powLanes(x0, y0);
        const D r1 = powLanes(x1, y1);
        __builtin_memcpy(result + i, &r0, sizeof r0);
        __builtin_memcpy(result + i + width, &r1, sizeof r1);
    }
    for (; i + width <= count; i += width) {
        D x, y;
        __builtin_memcpy(&x, base + i, sizeof x);
        __builtin_memcpy(&y, exponent + i, sizeof y);
        const D r = powLanes(x, y);
        __builtin_memcpy(result + i, &r, sizeof r);
    }
    if constexpr (width > 1) {
        if (i < count) {
            D x = splat<D>(1.0), y = splat<D>(1.0);
            for (int k = 0; i + k < count; ++k) x[k] = base[i + k], y[k] = exponent[i + k];
            const D r = powLanes(x, y);
            for (int k = 0; i + k < count; ++k) result[i + k] = r[k];
        }
    }
}

template <class D>
OMBRELUX_LANE_INLINE void sinOverArrays(const double* x, double* result, int count) {
    constexpr int width = LaneInfo<D>::width;
    int i = 0;
    for (; i + width <= count; i += width) {
        D v;
        __builtin_memcpy(&v, x + i, sizeof v);
        const D r = sinLanes(v, 0);
        __builtin_memcpy(result + i, &r, sizeof r);
    }
    if constexpr (width > 1) {
        if (i < count) {
            D v = D{};
            for (int k = 0; i + k < count; ++k) v[k] = x[i + k];
            const D r = sinLanes(v, 0);
            for (int k = 0; i + k < count; ++k) result[i + k] = r[k];
        }
    }
}

}  // namespace
