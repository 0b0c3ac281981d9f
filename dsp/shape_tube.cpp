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

#include "dsp/pow_sin.h"
#include "dsp/sample_bits.h"
#include "dsp/shaper_stages.h"

namespace {

constexpr double kCeilingRate = 0.008;        // times rateFactor
constexpr float kCurveOffset = 0.0001f;       // offset of the power's base
constexpr float kScaleNumerator = 1.2f;       // numerator of the input scales
constexpr float kScaleOffset = 0.2f;          // added to the input scales' denominators
constexpr double kLatchThreshold = 0.95;      // curve value that latches
constexpr float kCeilingTop = 0.95f;          // both ceiling stages are set to it
constexpr double kCeilingFloor = 0.001;       // the ceiling sinks toward it while latched
constexpr float kMagnitudeOffset = 0.000001f; // added to the magnitude before dividing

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

}  // namespace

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

namespace {

// Both ceiling stages back to the top, as latching and both releases do.
inline void raiseCeiling(double& ceiling1, double& ceiling2) {
    ceiling2 = kCeilingTop;
    ceiling1 = kCeilingTop;
}

/// One channel's state, taken out of TubeState for the frame: as locals the
/// recurrences stay in registers, where stores through the state (which the samples
/// and the powers might alias, for all the compiler knows) would put a trip through
/// memory into every step.
struct TubeChannel {
    double ceiling1;
    double ceiling2;
    double gain1;
    double gain2;
    uint32_t latched;
    uint32_t signBit;

    TubeChannel(const TubeState& t, int c)
        : ceiling1(t.ceiling1[c]), ceiling2(t.ceiling2[c]), gain1(t.gain1[c]), gain2(t.gain2[c]),
          latched(t.latched[c]), signBit(t.signBit[c]) {}
    void storeInto(TubeState& t, int c) const {
        t.ceiling1[c] = ceiling1;
        t.ceiling2[c] = ceiling2;
        t.gain1[c] = gain1;
        t.gain2[c] = gain2;
        t.latched[c] = latched;
        t.signBit[c] = signBit;
    }
};

/// The base of a sample's power: its magnitude scaled by the scale of its sign, offset.
inline double curveBase(const TubeCall& call, float sample) {
    const double scale = signBitOf(sample) != 0 ? call.negScale : call.posScale;
    return scale * static_cast<double>(magnitudeOf(sample)) + static_cast<double>(kCurveOffset);
}

/// `power` is pow(curveBase(call, sample), drive).
inline void shapeTubeSample(const TubeCall& call, TubeChannel& ch, float& sample, double power) {
    const uint32_t s = signBitOf(sample);
    const double a = magnitudeOf(sample);
    const double curveValue = (power - call.curveFloor) * call.curveNorm;

    // Latch, release below the ceiling, release on a sign change: in this order,
    // each seeing what the one before did.
    if (curveValue > kLatchThreshold && ch.latched == 0) {
        ch.latched = 1;
        raiseCeiling(ch.ceiling1, ch.ceiling2);
    }
    if (curveValue < ch.ceiling2) {
        ch.latched = 0;
        raiseCeiling(ch.ceiling1, ch.ceiling2);
    }
    if (ch.signBit != s) {
        ch.latched = 0;
        ch.signBit = s;
        raiseCeiling(ch.ceiling1, ch.ceiling2);
    }
    if (ch.latched != 0) {
        stepTwoPoles(ch.ceiling1, ch.ceiling2, call.ceilingCoeff, kCeilingFloor);
    }

    const double capped = curveValue < ch.ceiling2 ? curveValue : ch.ceiling2;  // a NaN curve takes the ceiling
    const double ratio = capped / (a + static_cast<double>(kMagnitudeOffset));
    if (!std::isnan(ratio)) {
        stepTwoPoles(ch.gain1, ch.gain2, call.curveGainCoeff, ratio);
    }
    const double y = a * (call.master * ch.gain2);
    sample = withSignBitFlipped(limitAbove(y), s);
}

}  // namespace

void tubeCurveBases(const TubeCall& call, const float* left, const float* right, double* bases) {
    checkShaperFrame(left, right);
    for (int i = 0; i < kShaperBlockLength; ++i) {
        bases[i] = curveBase(call, left[i]);
        bases[kShaperBlockLength + i] = curveBase(call, right[i]);
    }
}

void shapeTubeFromPowers(const TubeCall& call, const double* powers, float* left, float* right, TubeState& state) {
    checkShaperFrame(left, right);
    const TubeCall values = call;  // a local copy, for the same reason as the channels
    TubeChannel leftChannel(state, 0);
    TubeChannel rightChannel(state, 1);
    for (int i = 0; i < kShaperBlockLength; ++i) {
        shapeTubeSample(values, leftChannel, left[i], powers[i]);
        shapeTubeSample(values, rightChannel, right[i], powers[kShaperBlockLength + i]);
    }
    leftChannel.storeInto(state, 0);
    rightChannel.storeInto(state, 1);
}

void shapeTube(const ShaperControls& c, float* left, float* right, TubeState& state, TubeDriveValues& kept) {
    const TubeCall call = makeTubeCall(c, kept);
    alignas(64) double powers[kFrameSamples];  // whole cache lines for the vector loads and stores
    alignas(64) double exponents[kFrameSamples];
    tubeCurveBases(call, left, right, powers);
    for (double& e : exponents) e = call.drive;
    activePowSinKernels().pow(powers, exponents, powers, kFrameSamples);
    shapeTubeFromPowers(call, powers, left, right, state);
}
