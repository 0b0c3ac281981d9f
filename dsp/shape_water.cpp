// Water mode: resynthesis of each channel as a phase-modulated sine. The
// spacing of the input's sign changes, smoothed by two one-pole stages, sets the
// phase step; each finished half-wave's peak moves the amplitude a quarter of the
// way toward it. The sine is scaled by drive + 1, limited at 0.99f on the positive
// side only, and scaled by master.
//
// Contract: drive about 0 to 100, bias 0 to 1, master >= 0, edge 0.01 to 1; other
// values are taken as they come. No rateFactor. State: WaterState, the whole
// shared block. Every value is a double except sineGain (single)
// and the output. Bounds that keep the state sound: a NaN or
// infinite magnitude leaves halfWavePeak unchanged; halfWaveCount saturates at
// 2147483647; a sign change takes halfWaveLength = max(count, 0).
// Real-time safe: no allocation, lock or library call; two sines and one division per
// sample. The sines are the engine's own (dsp/pow_sin.h). The phase recurrence never
// reads a sine, so it runs first for the whole frame, and the frame's 32 phases go
// through each sine together as vectors.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/lanes.h"
#include "dsp/pow_sin.h"
#include "dsp/sample_bits.h"
#include "dsp/shapers.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kAmplitudeRate = 0.25;  // share of the gap to the peak taken per sign change
constexpr double kPhaseModDepth = 4.0;   // times bias
constexpr int32_t kMaxHalfWaveCount = std::numeric_limits<int32_t>::max();

// What one call computes once from its arguments.
struct WaterCall {
    double periodCoeff;  // edge * edge
    double sineGain;     // single(drive + 1)
    double bias;
    double master;
};

/// Both channels' half-wave trackers, the left channel in lane 0 and the right in
/// lane 1. The channels share nothing, so stepping them side by side gives each the
/// bits it would get alone. The count is held as a double, exact for every 32-bit
/// count, so that all of a sample's decisions are lane selects over doubles: a
/// signal whose sign flips at random (noise, dither) costs no mispredicted branches.
struct WaterLanes {
    Double2 peak, amplitude, length, phase, period1, period2;
    Double2 count;
    Word2 lastSignBit;  // the state word, widened
};

/// All ones in the lanes where `condition` holds.
template <class Condition>
inline Word2 where(Condition condition) {
    return (Word2)condition;
}

/// `yes` in the lanes where `mask` is all ones, `no` where it is zero: bit
/// operations, which the compiler cannot turn back into branches lane by lane.
inline Double2 pick(Word2 mask, Double2 yes, Double2 no) {
    return (Double2)(((Word2)yes & mask) | ((Word2)no & ~mask));
}

/// Sample i of both channels, everything up to its phase: the new phase and the
/// amplitude that the sample's output uses, one per lane.
inline void advanceWaterPair(const WaterCall& call, WaterLanes& w, float left, float right, Double2& phase,
                             Double2& amplitude) {
    const Word2 s = {signBitOf(left), signBitOf(right)};
    const Double2 t = {::magnitudeOf(left), ::magnitudeOf(right)};
    const Double2 zero = splat<Double2>(0.0);
    w.peak = pick(where(t > w.peak) & where(t < splat<Double2>(kInfinity)), t, w.peak);  // not NaN or infinite
    w.count = pick(where(w.count < splat<Double2>(kMaxHalfWaveCount)), w.count + splat<Double2>(1.0), w.count);

    // A sign change ends the half-wave: its peak moves the amplitude, its count
    // becomes the length (never negative), and the phase is wrapped once.
    const Word2 changing = where(s != w.lastSignBit);
    w.lastSignBit = s;
    w.amplitude = pick(changing, w.amplitude + splat<Double2>(kAmplitudeRate) * (w.peak - w.amplitude), w.amplitude);
    w.length = pick(changing, greaterOf(w.count, zero), w.length);
    w.peak = pick(changing, zero, w.peak);
    w.count = pick(changing, zero, w.count);
    w.phase = pick(changing & where(w.phase > splat<Double2>(kTwoPi)), w.phase - splat<Double2>(kTwoPi), w.phase);

    const Double2 coeff = splat<Double2>(call.periodCoeff);
    w.period1 = w.period1 + coeff * (w.length - w.period1);
    w.period2 = w.period2 + coeff * (w.period1 - w.period2);
    w.phase = w.phase + splat<Double2>(kPi) / (w.period2 + splat<Double2>(1.0));
    phase = w.phase;
    amplitude = w.amplitude;
}

inline float waterOutput(const WaterCall& call, double sine, double amplitude) {
    double y = sine * amplitude * call.sineGain;
    if (y > static_cast<double>(kOutputLimit)) {
        y = kOutputLimit;  // the positive side only
    }
    return static_cast<float>(y * call.master);
}

}  // namespace

void shapeWater(const ShaperControls& c, float* left, float* right, WaterState& state) {
    checkShaperFrame(left, right);
    const WaterCall call{
        static_cast<double>(c.edge) * c.edge,
        static_cast<float>(static_cast<double>(c.drive) + 1.0),
        static_cast<double>(c.bias),
        static_cast<double>(c.master),
    };
    WaterState& w = state;
    const auto countOf = [&](int k) { return static_cast<double>(static_cast<int32_t>(w.count[k])); };
    WaterLanes lanes{{w.peak[0], w.peak[1]},         {w.amplitude[0], w.amplitude[1]}, {w.length[0], w.length[1]},
                     {w.phase[0], w.phase[1]},       {w.period1[0], w.period1[1]},     {w.period2[0], w.period2[1]},
                     {countOf(0), countOf(1)},       {w.lastSignBit[0], w.lastSignBit[1]}};
    // Left samples first, then right.
    constexpr int kFrame = 2 * kShaperBlockLength;
    alignas(64) double phases[kFrame];  // whole cache lines for the vector loads and stores
    alignas(64) double amplitudes[kFrame];
    for (int i = 0; i < kShaperBlockLength; ++i) {
        Double2 phase, amplitude;
        advanceWaterPair(call, lanes, left[i], right[i], phase, amplitude);
        phases[i] = phase[0];
        phases[kShaperBlockLength + i] = phase[1];
        amplitudes[i] = amplitude[0];
        amplitudes[kShaperBlockLength + i] = amplitude[1];
    }
    for (int k = 0; k < 2; ++k) {
        w.peak[k] = lanes.peak[k];
        w.amplitude[k] = lanes.amplitude[k];
        w.length[k] = lanes.length[k];
        w.phase[k] = lanes.phase[k];
        w.period1[k] = lanes.period1[k];
        w.period2[k] = lanes.period2[k];
        w.count[k] = static_cast<uint32_t>(static_cast<int32_t>(lanes.count[k]));
        w.lastSignBit[k] = static_cast<uint32_t>(lanes.lastSignBit[k]);
    }

    // y = sin(p + sin(p) * bias * 4). With bias +0 the pushed phase is p itself for
    // every p (p + sin(p) * +0 is p, a zero's sign included, and NaN for a NaN or an
    // infinite p), so the outer sine is the inner one.
    const PowSinKernelSet& kernels = activePowSinKernels();
    alignas(64) double sines[kFrame];
    kernels.sin(phases, sines, kFrame);
    if (std::bit_cast<uint64_t>(call.bias) != 0) {
        for (int k = 0; k < kFrame; ++k) phases[k] = phases[k] + sines[k] * call.bias * kPhaseModDepth;
        kernels.sin(phases, sines, kFrame);
    }
    for (int i = 0; i < kShaperBlockLength; ++i) {
        left[i] = waterOutput(call, sines[i], amplitudes[i]);
        right[i] = waterOutput(call, sines[kShaperBlockLength + i], amplitudes[kShaperBlockLength + i]);
    }
}
