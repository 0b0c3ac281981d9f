/*
 * Windows the whole signal with a Hann curve, takes one real FFT of it and reads each harmonic's
 * level from the strongest bin near its expected place. The window sum gathered while filling the
 * input scales magnitudes back to sine amplitudes, so a full-scale sine centred on a bin reads 0
 * dBFS. An empty signal gives an empty list.
 */
#include "host/demo/harmonic_levels.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// A harmonic is looked for within this many bins of where it should be, so that a
// slight mistuning of the excerpt does not hide it.
constexpr std::size_t kSearchBins = 2;

struct FftwFree {
    void operator()(void* memory) const { fftw_free(memory); }
};

double hann(std::size_t i, std::size_t length) {
    return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(length));
}

}  // namespace

std::vector<double> harmonicLevels(const std::vector<float>& signal, double sampleRate, double frequency,
                                   int count) {
    const std::size_t length = signal.size();
    if (length == 0) {
        return {};
    }
    const std::size_t bins = length / 2 + 1;
    std::unique_ptr<double, FftwFree> samples(fftw_alloc_real(length));
    std::unique_ptr<fftw_complex, FftwFree> spectrum(fftw_alloc_complex(bins));
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(length), samples.get(), spectrum.get(), FFTW_ESTIMATE);

    // The window's mean turns a bin's magnitude back into the sine's peak amplitude.
    double windowSum = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        const double w = hann(i, length);
        samples.get()[i] = w * signal[i];
        windowSum += w;
    }
    fftw_execute(plan);
    fftw_destroy_plan(plan);

    const double binWidth = sampleRate / static_cast<double>(length);
    std::vector<double> levels;
    for (int harmonic = 1; harmonic <= count && harmonic * frequency < sampleRate / 2; ++harmonic) {
        // At 48000 Hz and 4800 samples a bin is 10 Hz wide, so 997 Hz rounds to bin 100 and bins
        // 98 to 102 are searched.
        const auto centre = static_cast<std::size_t>(std::lround(harmonic * frequency / binWidth));
        const std::size_t first = centre > kSearchBins ? centre - kSearchBins : 0;
        const std::size_t last = std::min(bins - 1, centre + kSearchBins);
        double magnitude = 0.0;
        for (std::size_t bin = first; bin <= last; ++bin) {
            magnitude = std::max(magnitude, std::hypot(spectrum.get()[bin][0], spectrum.get()[bin][1]));
        }
        const double amplitude = 2.0 * magnitude / windowSum;
        // Zero or NaN amplitude fails the test and gives the floor, so log10 does not see it; a
        // one-sample signal has a window sum of 0 and ends here.
        levels.push_back(amplitude > 0.0 ? std::max(kSilenceDb, 20.0 * std::log10(amplitude)) : kSilenceDb);
    }
    return levels;
}
