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
#include "dsp/shaper_stages.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kAmplitudeRate = 0.25;  // share of the gap to the peak taken per sign change
constexpr double kPhaseModDepth = 4.0;   // times bias
constexpr int32_t kMaxHalfWaveCount = std::numeric_limits<int32_t>::max();

/// One channel's state, taken out of WaterState for the frame: as locals the
/// recurrences stay in registers, where stores through the state (which the
/// phases and amplitudes written might alias, for all the compiler knows) would put
/// a trip through memory into every step.
struct WaterChannel {
    double peak;
    double amplitude;
    double length;
    double phase;
    double period1;
    double period2;
    uint32_t lastSignBit;
    uint32_t count;  // read and written as a signed 32-bit integer

    WaterChannel(const WaterState& w, int c)
        : peak(w.peak[c]), amplitude(w.amplitude[c]), length(w.length[c]), phase(w.phase[c]),
          period1(w.period1[c]), period2(w.period2[c]), lastSignBit(w.lastSignBit[c]), count(w.count[c]) {}
    void storeInto(WaterState& w, int c) const {
        w.peak[c] = peak;
        w.amplitude[c] = amplitude;
        w.length[c] = length;
        w.phase[c] = phase;
        w.period1[c] = period1;
        w.period2[c] = period2;
        w.lastSignBit[c] = lastSignBit;
        w.count[c] = count;
    }
};

/// Everything of a sample up to its phase: stores the new phase and the amplitude
/// that the sample's output uses.
inline void advanceWaterSample(const WaterCall& call, WaterChannel& ch, float sample, double& phase,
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

WaterCall makeWaterCall(const ShaperControls& c) {
    return WaterCall{
        static_cast<double>(c.edge) * c.edge,
        static_cast<float>(static_cast<double>(c.drive) + 1.0),
        static_cast<double>(c.bias),
        static_cast<double>(c.master),
    };
}

void advanceWaterPhases(const WaterCall& call, const float* left, const float* right, WaterState& state,
                        double* phases, double* amplitudes) {
    checkShaperFrame(left, right);
    const WaterCall values = call;  // a local copy, for the same reason as the channels
    WaterChannel leftChannel(state, 0);
    WaterChannel rightChannel(state, 1);
    for (int i = 0; i < kShaperBlockLength; ++i) {
        advanceWaterSample(values, leftChannel, left[i], phases[i], amplitudes[i]);
        advanceWaterSample(values, rightChannel, right[i], phases[kShaperBlockLength + i],
                           amplitudes[kShaperBlockLength + i]);
    }
    leftChannel.storeInto(state, 0);
    rightChannel.storeInto(state, 1);
}

bool pushWaterPhases(const WaterCall& call, const double* sines, double* phases) {
    if (std::bit_cast<uint64_t>(call.bias) == 0) return false;
    for (int k = 0; k < kFrameSamples; ++k) phases[k] = phases[k] + sines[k] * call.bias * kPhaseModDepth;
    return true;
}

void writeWaterOutputs(const WaterCall& call, const double* sines, const double* amplitudes, float* left,
                       float* right) {
    checkShaperFrame(left, right);
    for (int i = 0; i < kShaperBlockLength; ++i) {
        left[i] = waterOutput(call, sines[i], amplitudes[i]);
        right[i] = waterOutput(call, sines[kShaperBlockLength + i], amplitudes[kShaperBlockLength + i]);
    }
}

void shapeWater(const ShaperControls& c, float* left, float* right, WaterState& state) {
    const WaterCall call = makeWaterCall(c);
    alignas(64) double phases[kFrameSamples];  // whole cache lines for the vector loads and stores
    alignas(64) double amplitudes[kFrameSamples];
    alignas(64) double sines[kFrameSamples];
    advanceWaterPhases(call, left, right, state, phases, amplitudes);
    // y = sin(p + sin(p) * bias * 4).
    const PowSinKernelSet& kernels = activePowSinKernels();
    kernels.sin(phases, sines, kFrameSamples);
    if (pushWaterPhases(call, sines, phases)) kernels.sin(phases, sines, kFrameSamples);
    writeWaterOutputs(call, sines, amplitudes, left, right);
}
