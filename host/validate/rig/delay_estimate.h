// How far a plug-in's output lags its input: the lag at which the output matches
// the input best, found by cross-correlation with noise. With Gaussian noise the
// correlation sees the linear part of the plug-in even through a static
// nonlinearity, so a distortion need not be set to "clean" to be measured.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

struct DelayEstimate {
    int frames = 0;
    /// The peak refined between frames by a parabola through its neighbours.
    double fractionalFrames = 0.0;
    /// Normalised correlation at the peak, -1 to 1: how much of the output is the
    /// delayed input.
    double correlation = 0.0;
};

/// Correlates `input[windowStart, windowStart + windowLength)` with the output
/// `lag` frames later, for lags 0 to `maxLag`; `output` must reach that far.
/// None when the input or the output is silent.
std::optional<DelayEstimate> estimateDelay(std::span<const float> input, std::span<const float> output,
                                           std::size_t windowStart, std::size_t windowLength, int maxLag);
