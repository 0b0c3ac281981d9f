// How far a plug-in's output lags its input, found by cross-correlation with
// noise. With white noise the correlation at each lag is the plug-in's impulse
// response, scaled: its linear part, seen even through a static nonlinearity
// (Gaussian noise), so a distortion need not be set to "clean" to be measured.
// A filter smears that response and a comb adds later taps, so the delay is where
// the response starts, not where it is strongest.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

struct DelayEstimate {
    /// The first lag at which the response rises clearly above the noise floor:
    /// the delay a host compensates.
    int onset = 0;
    /// The earliest lag the response may start at. The onset where it starts at once,
    /// as a plain delay's does; where it rises gradually, its first frames lie below
    /// what noise lets one see, and the start is placed no closer than the rise.
    int earliest = 0;
    /// The lag of the strongest response, at or after the onset.
    int frames = 0;
    /// The strongest lag refined between frames by a parabola through its neighbours.
    double fractionalFrames = 0.0;
    /// Normalised correlation at the strongest lag, -1 to 1.
    double correlation = 0.0;
    /// How much of the output the delayed, filtered input explains, 0 to 1: the
    /// root of the summed squares of the correlations above the noise floor.
    double linearShare = 0.0;
};

/// Correlates `input[windowStart, windowStart + windowLength)` with the output
/// `lag` frames later, for lags 0 to `maxLag`; `output` must reach that far.
/// None when the input or the output is silent.
std::optional<DelayEstimate> estimateDelay(std::span<const float> input, std::span<const float> output,
                                           std::size_t windowStart, std::size_t windowLength, int maxLag);
