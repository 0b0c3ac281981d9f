/*
 * Compares two renders sample by sample and turns the result into findings. compareOutputs gathers
 * everything in one pass: bit equality, the largest difference with its position, and the frame
 * after which the tolerance holds. The two judge functions read only that summary, so both apply
 * the same tolerance.
 */
#include "host/validate/rig/output_comparison.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "host/validate/report/report_text.h"

namespace {

// The share of the compared stretch that must agree at its end for a difference
// to count as gone for good rather than merely quiet for a moment.
constexpr std::size_t kSettledShare = 4;

// A difference of 1e-5 gives 20 * log10(1e-5) = -100 dBFS. Zero would give minus infinity, so
// callers deal with equal outputs before they ask for a text.
std::string levelText(double difference) {
    if (std::isinf(difference)) return "without bound (NaN against a number)";
    return fixedNumber(20.0 * std::log10(difference), 0) + " dBFS";
}

std::string durationText(std::size_t frames, double rate) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3g s (%zu frames)", static_cast<double>(frames) / rate, frames);
    return text;
}

}  // namespace

std::string differenceToleranceText() { return levelText(kDifferenceTolerance); }

// `settledFrom` is at most `frames`, so the unsigned subtraction cannot wrap. Of 1000 frames the
// last 250 must agree: settling at 750 converges, settling at 751 does not.
bool OutputDifference::converges() const { return frames - settledFrom >= frames / kSettledShare; }

OutputDifference compareOutputs(const AudioBuffer& expected, const AudioBuffer& actual) {
    OutputDifference result;
    result.frames = std::min(expected.frames(), actual.frames());
    for (int c = 0; c < std::min(expected.channels(), actual.channels()); ++c) {
        for (std::size_t i = 0; i < result.frames; ++i) {
            const float a = expected.channel(c)[i];
            const float b = actual.channel(c)[i];
            // Comparing bits instead of values makes +0 and -0 differ and lets a NaN match itself.
            if (std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b)) continue;
            result.identical = false;
            // Two NaNs of different bits are the same silence-breaking fault twice.
            if (std::isnan(a) && std::isnan(b)) continue;
            const double difference = std::isnan(a) || std::isnan(b)
                                          ? std::numeric_limits<double>::infinity()
                                          : std::fabs(static_cast<double>(a) - static_cast<double>(b));
            // Strictly greater, so among equal differences the first one found keeps its position.
            if (difference > result.largest) {
                result.largest = difference;
                result.whereLargest = {c, i};
            }
            // The maximum is needed because `i` starts again at 0 for each channel: last excesses
            // at frames 99 and 40 give 100, not 41.
            if (difference > kDifferenceTolerance) result.settledFrom = std::max(result.settledFrom, i + 1);
        }
    }
    return result;
}

void judgeSameOutput(Findings& findings, const std::string& what, const AudioBuffer& expected,
                     const AudioBuffer& actual, double rate) {
    const OutputDifference difference = compareOutputs(expected, actual);
    if (difference.identical) return;
    // Not identical, yet no measurable difference: this has to be handled before levelText takes a
    // logarithm.
    if (difference.largest == 0.0) {
        findings.note(what + " only in the sign of zero or the bits of a NaN");
        return;
    }
    const std::string by = what + " by up to " + levelText(difference.largest);
    if (difference.withinTolerance()) {
        findings.note(by + ", within the " + differenceToleranceText() + " tolerance");
        return;
    }
    const std::string largest = by + " (" + describeDifference(expected, actual, difference.whereLargest) + ")";
    if (difference.converges()) {
        findings.warn(largest + ", and agree within " + differenceToleranceText() + " after " +
                      durationText(difference.settledFrom, rate));
    } else {
        findings.fail(largest + ", still above " + differenceToleranceText() + " at the end of " +
                      durationText(difference.frames, rate));
    }
}

bool judgeReproducible(Findings& findings, const AudioBuffer& first, const AudioBuffer& second,
                       const std::string& uncompared) {
    const OutputDifference difference = compareOutputs(first, second);
    if (difference.withinTolerance()) return true;
    findings.warn("two new instances give different output for the same input, by up to " +
                  levelText(difference.largest) + ": the output is not reproducible, so " + uncompared +
                  " not compared");
    return false;
}
