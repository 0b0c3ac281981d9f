// sin over lanes: x - n pi/2 chained through exact sums, with pi/2 in parts short
// enough that n times each is exact up to |x| = 2^29 (31-bit parts below 2^22, 24-bit
// ones above), and with Dekker's products up to 2^50; beyond that a Payne-Hanek
// reduction over the bits of 2/pi in integer arithmetic (a plain scalar function,
// called lane by lane). Polynomials are Taylor series cut where the next term is
// below 2^-60 relative.
#pragma once

#include "dsp/double_double.h"
#include "dsp/lanes.h"
#include "dsp/pow_sin_tables.h"

/// sin(x + quarterTurns * pi/2) for |x| > 2^50 or x not finite, by the scalar twin;
/// the vector widths call it for such lanes so that they give its bits.
double sinOfHugeArgument(double x, int quarterTurns);

namespace {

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
