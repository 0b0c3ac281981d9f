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

struct WaterChannel {
    double& peak;
    double& amplitude;
    double& length;
    double& phase;
    double& period1;
    double& period2;
    uint32_t& lastSignBit;
    uint32_t& count;  // read and written as a signed 32-bit integer
};

/// Everything of a sample up to its phase: stores the new phase and the amplitude
/// that the sample's output uses.
inline void advanceWaterSample(const WaterCall& call, const WaterChannel& ch, float sample, double& phase,
                               double& amplitude) {
    const uint32_t s = signBitOf(sample);
    const double t = magnitudeOf(sample);
    if (std::isfinite(t) && t > ch.peak) {
        ch.peak = t;
    }
    auto count = static_cast<int32_t>(ch.count);
    if (count < kMaxHalfWaveCount) {
        ++count;
    }
    if (s != ch.lastSignBit) {
        ch.lastSignBit = s;
        ch.amplitude = ch.amplitude + kAmplitudeRate * (ch.peak - ch.amplitude);
        ch.length = static_cast<double>(count > 0 ? count : 0);
        ch.peak = 0.0;
        count = 0;
        if (ch.phase > kTwoPi) {
            ch.phase = ch.phase - kTwoPi;
        }
    }
    ch.count = static_cast<uint32_t>(count);

    stepTwoPoles(ch.period1, ch.period2, call.periodCoeff, ch.length);
    ch.phase = ch.phase + kPi / (ch.period2 + 1.0);
    phase = ch.phase;
    amplitude = ch.amplitude;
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
    const WaterChannel leftChannel{w.peak[0],    w.amplitude[0], w.length[0],      w.phase[0],
                                   w.period1[0], w.period2[0],   w.lastSignBit[0], w.count[0]};
    const WaterChannel rightChannel{w.peak[1],    w.amplitude[1], w.length[1],      w.phase[1],
                                    w.period1[1], w.period2[1],   w.lastSignBit[1], w.count[1]};
    // Left samples first, then right.
    constexpr int kFrame = 2 * kShaperBlockLength;
    alignas(64) double phases[kFrame];  // whole cache lines for the vector loads and stores
    alignas(64) double amplitudes[kFrame];
    for (int i = 0; i < kShaperBlockLength; ++i) {
        advanceWaterSample(call, leftChannel, left[i], phases[i], amplitudes[i]);
        advanceWaterSample(call, rightChannel, right[i], phases[kShaperBlockLength + i],
                           amplitudes[kShaperBlockLength + i]);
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
