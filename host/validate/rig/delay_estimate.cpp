#include "host/validate/rig/delay_estimate.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// The response starts where it first reaches this share of its strongest lag
// (-20 dB): a filter's first taps, a comb's direct path, not the ripple around them.
constexpr double kOnsetShare = 0.1;
// A response starts at once when the onset is this share of the strongest lag or
// more, and the lag before it no more than kLeadShare of the onset; otherwise it
// rises gradually out of the noise.
constexpr double kSharpShare = 0.5;
constexpr double kLeadShare = 0.25;
// Correlations of unrelated signals spread with a deviation of 1/sqrt(window);
// this many deviations is never reached by chance over the lags searched.
constexpr double kFloorDeviations = 6.0;

}  // namespace

std::optional<DelayEstimate> estimateDelay(std::span<const float> input, std::span<const float> output,
                                           std::size_t windowStart, std::size_t windowLength, int maxLag) {
    if (maxLag < 0 || windowStart + windowLength > input.size() ||
        windowStart + windowLength + static_cast<std::size_t>(maxLag) > output.size()) {
        throw std::invalid_argument("estimateDelay: the window does not fit the signals");
    }
    const auto n = static_cast<double>(windowLength);

    // The input without its mean, so that an offset in the output adds nothing.
    std::vector<double> x(windowLength);
    double mean = 0.0;
    for (std::size_t i = 0; i < windowLength; ++i) mean += input[windowStart + i];
    mean /= n;
    double inputEnergy = 0.0;
    for (std::size_t i = 0; i < windowLength; ++i) {
        x[i] = input[windowStart + i] - mean;
        inputEnergy += x[i] * x[i];
    }
    if (inputEnergy <= 0.0) return std::nullopt;

    // The output window's sum and energy, slid along with the lag.
    double sum = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < windowLength; ++i) {
        const double y = output[windowStart + i];
        sum += y;
        energy += y * y;
    }

    std::vector<double> correlation(static_cast<std::size_t>(maxLag) + 1, 0.0);
    for (int lag = 0; lag <= maxLag; ++lag) {
        const float* y = output.data() + windowStart + lag;
        double product = 0.0;
        for (std::size_t i = 0; i < windowLength; ++i) product += x[i] * y[i];
        const double variance = energy - sum * sum / n;
        correlation[static_cast<std::size_t>(lag)] = variance > 0.0 ? product / std::sqrt(inputEnergy * variance) : 0.0;
        if (lag < maxLag) {
            const double leaving = y[0];
            const double entering = y[windowLength];
            sum += entering - leaving;
            energy += entering * entering - leaving * leaving;
        }
    }

    std::size_t best = 0;
    for (std::size_t lag = 1; lag < correlation.size(); ++lag) {
        if (std::fabs(correlation[lag]) > std::fabs(correlation[best])) best = lag;
    }
    if (correlation[best] == 0.0) return std::nullopt;

    DelayEstimate estimate;
    const double floor = kFloorDeviations / std::sqrt(n);
    const double threshold = std::max(kOnsetShare * std::fabs(correlation[best]), floor);
    std::size_t onset = 0;
    while (onset < best && std::fabs(correlation[onset]) < threshold) ++onset;
    double explained = 0.0;
    for (const double c : correlation) {
        if (std::fabs(c) >= floor) explained += c * c;
    }
    estimate.onset = static_cast<int>(onset);
    estimate.earliest = estimate.onset;
    const double atOnset = std::fabs(correlation[onset]);
    const bool gradual = atOnset < kSharpShare * std::fabs(correlation[best]) ||
                         (onset > 0 && std::fabs(correlation[onset - 1]) >= kLeadShare * atOnset);
    if (gradual) estimate.earliest = std::max(0, 2 * estimate.onset - static_cast<int>(best));
    estimate.linearShare = std::min(1.0, std::sqrt(explained));
    estimate.frames = static_cast<int>(best);
    estimate.correlation = correlation[best];
    estimate.fractionalFrames = static_cast<double>(best);
    if (best > 0 && best + 1 < correlation.size()) {
        const double a = std::fabs(correlation[best - 1]);
        const double b = std::fabs(correlation[best]);
        const double c = std::fabs(correlation[best + 1]);
        const double curvature = a - 2.0 * b + c;
        if (curvature < 0.0) estimate.fractionalFrames += 0.5 * (a - c) / curvature;
    }
    return estimate;
}
