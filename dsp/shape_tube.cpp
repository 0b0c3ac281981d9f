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

// Both ceiling stages back to the top, as latching and both releases do.
inline void raiseCeiling(double& ceiling1, double& ceiling2) {
    ceiling2 = kCeilingTop;
    ceiling1 = kCeilingTop;
}

struct TubeChannel {
    double& ceiling1;
    double& ceiling2;
    double& gain1;
    double& gain2;
    uint32_t& latched;
    uint32_t& signBit;
};

/// The base of a sample's power: its magnitude scaled by the scale of its sign, offset.
inline double curveBase(const TubeCall& call, float sample) {
    const double scale = signBitOf(sample) != 0 ? call.negScale : call.posScale;
    return scale * static_cast<double>(magnitudeOf(sample)) + static_cast<double>(kCurveOffset);
}

/// `power` is pow(curveBase(call, sample), drive).
inline void shapeTubeSample(const TubeCall& call, const TubeChannel& ch, float& sample, double power) {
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

void shapeTube(const ShaperControls& c, float* left, float* right, TubeState& state, TubeDriveValues& kept) {
    checkShaperFrame(left, right);
    const TubeCall call = makeTubeCall(c, kept);
    // Left samples first, then right.
    alignas(64) double bases[2 * kShaperBlockLength];  // whole cache lines for the vector loads and stores
    alignas(64) double exponents[2 * kShaperBlockLength];
    for (int i = 0; i < kShaperBlockLength; ++i) {
        bases[i] = curveBase(call, left[i]);
        bases[kShaperBlockLength + i] = curveBase(call, right[i]);
    }
    for (double& e : exponents) e = call.drive;
    alignas(64) double powers[2 * kShaperBlockLength];
    activePowSinKernels().pow(bases, exponents, powers, 2 * kShaperBlockLength);

    TubeState& t = state;
    const TubeChannel leftChannel{t.ceiling1[0], t.ceiling2[0], t.gain1[0], t.gain2[0], t.latched[0], t.signBit[0]};
    const TubeChannel rightChannel{t.ceiling1[1], t.ceiling2[1], t.gain1[1], t.gain2[1], t.latched[1], t.signBit[1]};
    for (int i = 0; i < kShaperBlockLength; ++i) {
        shapeTubeSample(call, leftChannel, left[i], powers[i]);
        shapeTubeSample(call, rightChannel, right[i], powers[kShaperBlockLength + i]);
    }
}
