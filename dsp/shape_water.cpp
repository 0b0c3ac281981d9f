// Water mode: resynthesis of each channel as a phase-modulated sine. The
// spacing of the input's sign changes, smoothed by two one-pole stages, sets the
// phase step; each finished half-wave's peak moves the amplitude a quarter of the
// way toward it. The sine is scaled by drive + 1, limited at 0.99f on the positive
// side only, and scaled by master.
//
// Contract: drive about 0 to 100, bias 0 to 1, master >= 0, edge 0.01 to 1; other
// values are taken as they come. No rateFactor. State: all six double pairs
// (halfWavePeak, halfWaveAmplitude, halfWaveLength, sinePhase, periodStage1,
// periodStage2), word pair 0 (lastSignBit, 0 or 0x80000000 in place) and word
// pair 1 (halfWaveCount, signed). Every value is a double except sineGain (single)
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

void shapeWater(double* stateDoubles, float drive, float bias, float master, float* left, float* right,
                uint32_t* stateWords, float edge) {
    const WaterCall call{
        static_cast<double>(edge) * edge,
        static_cast<float>(static_cast<double>(drive) + 1.0),
        static_cast<double>(bias),
        static_cast<double>(master),
    };
    // Pair k: element 2k is the left channel's, 2k + 1 the right's.
    double* d = stateDoubles;
    const WaterChannel leftChannel{d[0], d[2], d[4], d[6], d[8], d[10], stateWords[0], stateWords[2]};
    const WaterChannel rightChannel{d[1], d[3], d[5], d[7], d[9], d[11], stateWords[1], stateWords[3]};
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
