// Levels of a periodic signal's harmonics, measured with an FFT.
#pragma once

#include <vector>

/// Peak level in dBFS of the fundamental `frequency` and its overtones (entry 0 is
/// the fundamental, entry k the (k+1)-th harmonic), over the whole of `signal`, a
/// mono excerpt at `sampleRate`. Harmonics at or above Nyquist are left out; levels
/// are floored at `kSilenceDb`.
std::vector<double> harmonicLevels(const std::vector<float>& signal, double sampleRate, double frequency,
                                   int count);

constexpr double kSilenceDb = -160.0;
