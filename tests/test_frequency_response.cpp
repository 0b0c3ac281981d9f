// What the filters and the modes are for, measured from spectra rather than
// restated from their formulas: the 16x kernel's stop-band rejection and passband
// ripple from an FFT of its taps, the linear chain's response to sines across the
// band, and how much of each mode's output at full drive is not a harmonic of a
// high input sine (the partials above the host's Nyquist frequency that folded
// back). Each figure is pinned at what the effect measures today, with a margin:
// a change that widens the transition, raises the ripple or lets more alias
// through fails here.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <vector>

#include "dsp/kernel.h"
#include "dsp/oversampling.h"
#include "effect_fixture.h"

namespace {

constexpr double kPi = 3.141592653589793;

/// The passband's edge in units of the host's Nyquist frequency: 16 kHz at 44.1 kHz.
constexpr double kPassbandEdge = 16000.0 / 22050.0;

// Today's figures; each test allows a small margin above them.
constexpr double kPinnedKernelRippleDb = 0.0025;
constexpr double kPinnedStopBandDb = -83.0;
constexpr double kPinnedChainRippleDb = 0.0021;
// The chain's passband level: the one gain at the output, 1 / (sum of the taps,
// about 17.06), undoes the decimator's gain at DC, while each of the interpolator's
// 16 branches adds about 17.06 / 16 of its own.
constexpr double kChainLevelDb = 0.56;

struct FftwFree {
    void operator()(void* memory) const { fftw_free(memory); }
};

/// |X[k]|^2 of the real signal, k = 0..n/2.
std::vector<double> powerSpectrum(const std::vector<double>& signal) {
    const size_t n = signal.size();
    std::unique_ptr<double, FftwFree> in(fftw_alloc_real(n));
    std::unique_ptr<fftw_complex, FftwFree> out(fftw_alloc_complex(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in.get(), out.get(), FFTW_ESTIMATE);
    std::copy(signal.begin(), signal.end(), in.get());
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> power(n / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k) power[k] = out.get()[k][0] * out.get()[k][0] + out.get()[k][1] * out.get()[k][1];
    return power;
}

double decibels(double amplitudeRatio) {
    return 20.0 * std::log10(amplitudeRatio);
}

// --- The prototype kernel -------------------------------------------------------

/// The kernel's magnitude response relative to DC, at `points` + 1 frequencies from
/// 0 to half the 16x rate, from a zero-padded FFT of its 512 taps.
std::vector<double> kernelResponse(int points) {
    std::vector<float> taps(kKernelTaps);
    designKernel(taps.data());
    std::vector<double> padded(2 * static_cast<size_t>(points), 0.0);
    std::copy(taps.begin(), taps.end(), padded.begin());
    const std::vector<double> power = powerSpectrum(padded);
    std::vector<double> magnitude(power.size());
    for (size_t k = 0; k < power.size(); ++k) magnitude[k] = std::sqrt(power[k] / power[0]);
    return magnitude;
}

TEST(KernelSpectrum, RejectsTheImagesAndKeepsTheBandFlat) {
    constexpr int kPoints = 1 << 15;  // bins from 0 to the 16x Nyquist frequency
    const std::vector<double> magnitude = kernelResponse(kPoints);
    // In units of the host's Nyquist frequency, the 16x Nyquist frequency is 16.
    auto bin = [](double hostNyquists) { return static_cast<size_t>(hostNyquists / 16.0 * kPoints); };

    // The passband: up to 16 kHz at 44.1 kHz.
    double low = 1.0, high = 1.0;
    for (size_t k = 0; k <= bin(kPassbandEdge); ++k) {
        low = std::min(low, magnitude[k]);
        high = std::max(high, magnitude[k]);
    }
    const double rippleDb = decibels(high) - decibels(low);

    // The stop band: from the host's rate less the passband edge (where the first
    // image of a tone at the edge lands) to the 16x Nyquist frequency.
    double stopPeak = 0.0;
    for (size_t k = bin(2.0 - kPassbandEdge); k < magnitude.size(); ++k) stopPeak = std::max(stopPeak, magnitude[k]);
    const double stopDb = decibels(stopPeak);

    // Half the amplitude at the design's cutoff, 15/16 of the host's Nyquist frequency.
    const double cutoffDb = decibels(magnitude[bin(15.0 / 16.0)]);

    std::printf("kernel: passband ripple %.6f dB up to 16 kHz, stop band peak %.2f dB from 28.1 kHz (at 44.1 kHz), "
                "%.2f dB at 15/16 of Nyquist\n",
                rippleDb, stopDb, cutoffDb);
    EXPECT_LT(rippleDb, kPinnedKernelRippleDb + 0.005);
    EXPECT_LT(stopDb, kPinnedStopBandDb + 2.0);
    EXPECT_NEAR(cutoffDb, -6.02, 0.5);
}

// --- The linear chain -----------------------------------------------------------

/// A fresh effect that runs no shaper: a Type value that selects no mode leaves the
/// chain linear (interpolation and decimation only).
std::unique_ptr<Brontel> linearEffect(float rate) {
    auto effect = makeEffect();
    effect->setSampleRate(rate);
    effect->setParameter(kParamType, -1e10f);
    effect->resume();
    return effect;
}

/// The amplitude of the component at `cycles` per frame, fitted over `signal`.
double amplitudeAt(const std::vector<float>& signal, size_t start, double cycles) {
    double c = 0.0, s = 0.0;
    const size_t n = signal.size() - start;
    for (size_t i = start; i < signal.size(); ++i) {
        const double phase = 2.0 * kPi * cycles * static_cast<double>(i);
        c += signal[i] * std::cos(phase);
        s += signal[i] * std::sin(phase);
    }
    return 2.0 * std::hypot(c, s) / static_cast<double>(n);
}

TEST(LinearChainSpectrum, PassesSinesAcrossTheBandFlat) {
    constexpr float kRate = 44100.0f;
    constexpr size_t kFrames = 8192;
    constexpr size_t kSettle = 1024;  // well past the 32-frame latency
    const double frequencies[] = {20.0, 100.0, 440.0, 1000.0, 3000.0, 6000.0, 10000.0, 14000.0, 16000.0};
    double low = 1e9, high = 0.0;
    for (const double frequency : frequencies) {
        auto effect = linearEffect(kRate);
        StereoBuffer input(kFrames);
        // Whole cycles in the stretch that is measured, so the fit sees no leakage.
        const double cycles = std::round(frequency / kRate * (kFrames - kSettle)) / (kFrames - kSettle);
        for (size_t i = 0; i < kFrames; ++i)
            input.left[i] = input.right[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * cycles * static_cast<double>(i)));
        const StereoBuffer output = renderInBlocks(*effect, input, {512});
        const double gain = amplitudeAt(output.left, kSettle, cycles) / 0.5;
        low = std::min(low, gain);
        high = std::max(high, gain);
        EXPECT_NEAR(amplitudeAt(output.right, kSettle, cycles), amplitudeAt(output.left, kSettle, cycles), 1e-6)
            << frequency << " Hz";
    }
    const double rippleDb = decibels(high) - decibels(low);
    std::printf("linear chain at 44.1 kHz, 20 Hz to 16 kHz: gain from %.6f dB to %.6f dB, ripple %.6f dB\n",
                decibels(low), decibels(high), rippleDb);
    EXPECT_LT(rippleDb, kPinnedChainRippleDb + 0.005);
    EXPECT_NEAR(decibels(low), kChainLevelDb, 0.01);
}

TEST(LinearChainSpectrum, StopsWhatLiesAboveTheBand) {
    // A tone just below the host's Nyquist frequency comes out at the level the
    // kernel gives it twice (up and down), not at full level.
    constexpr float kRate = 44100.0f;
    constexpr size_t kFrames = 8192;
    auto effect = linearEffect(kRate);
    StereoBuffer input(kFrames);
    const double cycles = 21500.0 / kRate;
    for (size_t i = 0; i < kFrames; ++i)
        input.left[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * cycles * static_cast<double>(i)));
    const StereoBuffer output = renderInBlocks(*effect, input, {512});
    const double gainDb = decibels(amplitudeAt(output.left, 1024, cycles) / 0.5);
    std::printf("linear chain at 44.1 kHz, 21.5 kHz: %.2f dB\n", gainDb);
    EXPECT_LT(gainDb, -20.0);
}

// --- The modes' aliasing --------------------------------------------------------

struct AliasCase {
    const char* mode;
    float type;
    double pinnedDb;  // today's share of non-harmonic energy in the output, in dB; Water
                      // resynthesises at a pitch of its own, phase-modulated, so much of
                      // its output lies off the harmonics
};

/// The frequency of the strongest partial, in bins, from the peak bin and its
/// neighbours (a parabola through their levels in dB).
double strongestPartial(const std::vector<double>& power, size_t firstBin) {
    size_t peak = firstBin;
    for (size_t k = firstBin; k + 1 < power.size(); ++k)
        if (power[k] > power[peak]) peak = k;
    const double a = 10.0 * std::log10(power[peak - 1]);
    const double b = 10.0 * std::log10(power[peak]);
    const double c = 10.0 * std::log10(power[peak + 1]);
    return static_cast<double>(peak) + 0.5 * (a - c) / (a - 2.0 * b + c);
}

/// The share of the output's energy that lies off the harmonics of its strongest
/// partial, in dB: what the shaping folded back from above the host's Nyquist
/// frequency, plus any noise. For the modes that keep the input's pitch the
/// strongest partial is the input tone, which sits on an odd bin of the `n`-point
/// FFT, so every harmonic falls on a bin and no folded partial on a harmonic's bin.
double nonHarmonicShareDb(const std::vector<float>& output, size_t start, size_t n) {
    std::vector<double> windowed(n);
    for (size_t i = 0; i < n; ++i) {
        // Blackman-Harris: sidelobes below -92 dB, so leakage does not pass for alias.
        const double x = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n);
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        windowed[i] = w * output[start + i];
    }
    const std::vector<double> power = powerSpectrum(windowed);
    constexpr double kLobe = 4.5;  // the window's main lobe, in bins either side
    const double fundamental = strongestPartial(power, 8);
    double harmonic = 0.0, other = 0.0;
    for (size_t k = 5; k < power.size(); ++k) {  // DC and its lobe left out
        const double ratio = static_cast<double>(k) / fundamental;
        const double fromHarmonic = std::fabs(ratio - std::max(1.0, std::round(ratio))) * fundamental;
        (fromHarmonic <= kLobe ? harmonic : other) += power[k];
    }
    return 10.0 * std::log10(other / (harmonic + other));
}

class ModeAliasing : public ::testing::TestWithParam<AliasCase> {};

TEST_P(ModeAliasing, KeepsFoldedPartialsAtTodaysLevel) {
    constexpr float kRate = 44100.0f;
    constexpr size_t kN = 1 << 14;
    constexpr size_t kToneBin = 1859;  // 5003.6 Hz at 44.1 kHz, odd
    constexpr size_t kSettle = 4096;
    auto effect = makeEffect();
    effect->setSampleRate(kRate);
    effect->setProgram(1);  // Full Drive: Gain and Edge at 1
    effect->setParameter(kParamType, GetParam().type);
    effect->resume();
    StereoBuffer input(kSettle + kN);
    const double cycles = static_cast<double>(kToneBin) / kN;
    for (size_t i = 0; i < input.frames(); ++i)
        input.left[i] = input.right[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * cycles * static_cast<double>(i)));
    const StereoBuffer output = renderInBlocks(*effect, input, {256});
    const double shareDb = nonHarmonicShareDb(output.left, kSettle, kN);
    std::printf("%s at full drive, 5 kHz: non-harmonic share %.2f dB\n", GetParam().mode, shareDb);
    EXPECT_LT(shareDb, GetParam().pinnedDb + 1.5);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeAliasing,
                         ::testing::Values(AliasCase{"Standard", 0.0f, -36.5}, AliasCase{"Tube", 0.25f, -43.7},
                                           AliasCase{"Frizz", 0.5f, -39.9}, AliasCase{"Water", 0.75f, -6.4}),
                         [](const ::testing::TestParamInfo<AliasCase>& info) { return std::string(info.param.mode); });

}  // namespace
