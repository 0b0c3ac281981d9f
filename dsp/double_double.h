// Double-double arithmetic over lanes: exact sums and products (Knuth's and
// Dekker's), each result a pair of a double and the rounding error it left.
#pragma once

#include "dsp/lanes.h"

namespace {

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

}  // namespace
