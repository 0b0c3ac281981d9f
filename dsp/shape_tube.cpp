// Tube mode: a normalised power curve (exponent drive) under a per-channel
// ceiling that latches above 0.95 and then sinks toward 0.001, applied as a gain
// smoothed by two one-pole stages, scaled by master and limited to 0.99f.
//
// Contract: drive 0.15 to 1, bias 0 to 1, master >= 0, edge 0.01 to 1, rateFactor
// in (0, 1]; other values are taken as they come. State: TubeState (the latch is
// written as 0 or 1). The per-call values are held at single or double precision as
// noted below; every per-sample value is a double, rounded to single only at the
// output. A NaN ratio (a NaN sample) leaves both gain stages as they are, so the
// channel recovers once the NaN has left the filters.
// Real-time safe: no allocation, lock or library call. The powers are the engine's
// own (dsp/pow_sin.h): the frame's 32 per-sample powers are formed first and
// evaluated together as vectors, since nothing in them depends on the recurrences.
#include <bit>
#include <cmath>
#include <cstdint>

#include "dsp/lanes.h"
#include "dsp/pow_sin.h"
#include "dsp/sample_bits.h"
#include "dsp/shapers.h"

namespace {

constexpr double kCeilingRate = 0.008;        // times rateFactor
constexpr float kCurveOffset = 0.0001f;       // offset of the power's base
constexpr float kScaleNumerator = 1.2f;       // numerator of the input scales
constexpr float kScaleOffset = 0.2f;          // added to the input scales' denominators
constexpr double kLatchThreshold = 0.95;      // curve value that latches
constexpr float kCeilingTop = 0.95f;          // both ceiling stages are set to it
constexpr double kCeilingFloor = 0.001;       // the ceiling sinks toward it while latched
constexpr float kMagnitudeOffset = 0.000001f; // added to the magnitude before dividing

// What one call computes once from its arguments.
struct TubeCall {
    double drive;
    double ceilingCoeff;   // single(rateFactor * 0.008)
    double curveFloor;     // single(pow(0.0001f, drive))
    double curveNorm;      // single(1 / (pow(drive + 0.0001f, drive) - curveFloor))
    double posScale;       // single(1.2f / (drive + 0.2f))
    double negScale;       // posScale + negScaleDelta, both singles, summed as doubles
    double curveGainCoeff; // edge * edge * rateFactor
    double master;
};

/// Brings `kept` up to date with `drive`: the two powers and the division run only
/// when the drive's bits differ from those of the values kept.
void keepDriveValues(TubeDriveValues& kept, float drive) {
    const uint32_t bits = std::bit_cast<uint32_t>(drive);
    if (kept.known && kept.driveBits == bits) return;
    const double d = drive;
    const float curveFloor = static_cast<float>(powScalar(static_cast<double>(kCurveOffset), d));
    kept.curveNorm =
        static_cast<float>(1.0 / (powScalar(d + static_cast<double>(kCurveOffset), d) - static_cast<double>(curveFloor)));
    kept.curveFloor = curveFloor;
    kept.positiveQuotient = static_cast<double>(kScaleNumerator) / (d + static_cast<double>(kScaleOffset));
    kept.driveBits = bits;
    kept.known = true;
}

TubeCall makeTubeCall(const ShaperControls& c, TubeDriveValues& kept) {
    keepDriveValues(kept, c.drive);
    const double d = c.drive;
    const double b = c.bias;
    const double positiveQuotient = kept.positiveQuotient;
    const float posScale = static_cast<float>(positiveQuotient);
    const float negScaleDelta = static_cast<float>(
        static_cast<double>(kScaleNumerator) / (b + d * (1.0 - b) + static_cast<double>(kScaleOffset)) - positiveQuotient);
    return TubeCall{
        d,
        static_cast<float>(static_cast<double>(c.rateFactor) * kCeilingRate),
        kept.curveFloor,
        kept.curveNorm,
        posScale,
        static_cast<double>(posScale) + static_cast<double>(negScaleDelta),
        static_cast<double>(c.edge) * c.edge * c.rateFactor,
        static_cast<double>(c.master),
    };
}

/// The base of a sample's power: its magnitude scaled by the scale of its sign,
/// offset. The scale is looked up by the sign bit rather than chosen by a branch,
/// which a signal whose sign flips at random would mispredict.
inline double curveBase(const double (&scales)[2], float sample) {
    return scales[signBitOf(sample) >> 31] * static_cast<double>(::magnitudeOf(sample)) +
           static_cast<double>(kCurveOffset);
}

/// Both channels' state, the left channel in lane 0 and the right in lane 1. The
/// channels share nothing, so stepping them side by side gives each the bits it
/// would get alone, in half the steps of the latency-bound recurrences. Latching
/// and both releases are lane selects, not branches: noise or dither, whose sign
/// flips at random, costs no mispredictions.
struct TubeLanes {
    Double2 ceiling1, ceiling2, gain1, gain2;
    Word2 latched, signBit;  // the state words, widened
};

/// All ones in the lanes where `condition` holds.
template <class Condition>
inline Word2 where(Condition condition) {
    return (Word2)condition;
}

/// `yes` in the lanes where `mask` is all ones, `no` where it is zero: bit
/// operations, which the compiler cannot turn back into branches lane by lane.
inline Word2 pick(Word2 mask, Word2 yes, Word2 no) {
    return (yes & mask) | (no & ~mask);
}
inline Double2 pick(Word2 mask, Double2 yes, Double2 no) {
    return (Double2)pick(mask, (Word2)yes, (Word2)no);
}

/// Sample i of both channels; `power` is pow(curveBase(...), drive) of both.
inline void shapeTubePair(const TubeCall& call, TubeLanes& t, float& left, float& right, Double2 power) {
    const Word2 s = {signBitOf(left), signBitOf(right)};
    const Double2 a = {::magnitudeOf(left), ::magnitudeOf(right)};
    const Double2 top = splat<Double2>(kCeilingTop);
    const Double2 curveValue = (power - splat<Double2>(call.curveFloor)) * splat<Double2>(call.curveNorm);

    // Latch, release below the ceiling, release on a sign change: in this order,
    // each seeing what the one before did. Latching and releasing both put the
    // ceiling back to the top.
    const Word2 latching = where(curveValue > splat<Double2>(kLatchThreshold)) & where(t.latched == Word2{});
    t.latched = pick(latching, Word2{1, 1}, t.latched);
    t.ceiling1 = pick(latching, top, t.ceiling1);
    t.ceiling2 = pick(latching, top, t.ceiling2);
    const Word2 releasing = where(curveValue < t.ceiling2) | where(t.signBit != s);
    t.latched = pick(releasing, Word2{}, t.latched);
    t.ceiling1 = pick(releasing, top, t.ceiling1);
    t.ceiling2 = pick(releasing, top, t.ceiling2);
    t.signBit = s;

    // The ceiling sinks while latched.
    const Double2 coeff = splat<Double2>(call.ceilingCoeff);
    const Double2 sunk1 = t.ceiling1 + coeff * (splat<Double2>(kCeilingFloor) - t.ceiling1);
    const Double2 sunk2 = t.ceiling2 + coeff * (sunk1 - t.ceiling2);
    const Word2 sinking = where(t.latched != Word2{});
    t.ceiling1 = pick(sinking, sunk1, t.ceiling1);
    t.ceiling2 = pick(sinking, sunk2, t.ceiling2);

    const Double2 capped = lesserOf(curveValue, t.ceiling2);  // a NaN curve takes the ceiling
    const Double2 ratio = capped / (a + splat<Double2>(kMagnitudeOffset));
    const Double2 gainCoeff = splat<Double2>(call.curveGainCoeff);
    const Double2 gain1 = t.gain1 + gainCoeff * (ratio - t.gain1);
    const Double2 gain2 = t.gain2 + gainCoeff * (gain1 - t.gain2);
    const Word2 number = where(ratio == ratio);  // a NaN ratio leaves the gain stages
    t.gain1 = pick(number, gain1, t.gain1);
    t.gain2 = pick(number, gain2, t.gain2);

    const Double2 y = a * (splat<Double2>(call.master) * t.gain2);
    const Double2 limit = splat<Double2>(kOutputLimit);
    const Double2 m = pick(where(y > limit), limit, y);  // only the upper side is limited
    left = withSignBitFlipped(static_cast<float>(m[0]), static_cast<uint32_t>(s[0]));
    right = withSignBitFlipped(static_cast<float>(m[1]), static_cast<uint32_t>(s[1]));
}

}  // namespace

void shapeTube(const ShaperControls& c, float* left, float* right, TubeState& state, TubeDriveValues& kept) {
    checkShaperFrame(left, right);
    const TubeCall call = makeTubeCall(c, kept);
    // The frame's powers first, left samples then right: nothing in them depends
    // on the recurrences.
    const double scales[2] = {call.posScale, call.negScale};
    alignas(64) double bases[2 * kShaperBlockLength];  // whole cache lines for the vector loads and stores
    alignas(64) double exponents[2 * kShaperBlockLength];
    for (int i = 0; i < kShaperBlockLength; ++i) {
        bases[i] = curveBase(scales, left[i]);
        bases[kShaperBlockLength + i] = curveBase(scales, right[i]);
    }
    for (double& e : exponents) e = call.drive;
    alignas(64) double powers[2 * kShaperBlockLength];
    activePowSinKernels().pow(bases, exponents, powers, 2 * kShaperBlockLength);

    TubeState& t = state;
    TubeLanes lanes{{t.ceiling1[0], t.ceiling1[1]}, {t.ceiling2[0], t.ceiling2[1]}, {t.gain1[0], t.gain1[1]},
                    {t.gain2[0], t.gain2[1]},       {t.latched[0], t.latched[1]},   {t.signBit[0], t.signBit[1]}};
    for (int i = 0; i < kShaperBlockLength; ++i)
        shapeTubePair(call, lanes, left[i], right[i], Double2{powers[i], powers[kShaperBlockLength + i]});
    for (int k = 0; k < 2; ++k) {
        t.ceiling1[k] = lanes.ceiling1[k];
        t.ceiling2[k] = lanes.ceiling2[k];
        t.gain1[k] = lanes.gain1[k];
        t.gain2[k] = lanes.gain2[k];
        t.latched[k] = static_cast<uint32_t>(lanes.latched[k]);
        t.signBit[k] = static_cast<uint32_t>(lanes.signBit[k]);
    }
}
