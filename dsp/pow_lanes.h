// pow over lanes: exp(y * log x). log x = k ln2 - log(inverse) + log1p(m * inverse - 1),
// with the mantissa m split so that m * inverse - 1 comes out exactly, and the sum kept
// as a double-double; y * log x is formed exactly as a double-double too (Dekker's
// product), then exp by 2^(j/128) from a table times a short polynomial.
// Polynomials are Taylor series cut where the next term is below 2^-60 relative.
#pragma once

#include "dsp/double_double.h"
#include "dsp/lanes.h"
#include "dsp/pow_sin_tables.h"

namespace {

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

}  // namespace
