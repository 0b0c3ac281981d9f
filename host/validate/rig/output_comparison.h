// How the outputs of two renders of the same input compare: bit for bit, within
// a tolerance nobody hears (summing in another order at block edges), by a
// difference that dies away (a start-up ramp that depends on how the first blocks
// were cut), or by one that lasts.
#pragma once

#include <cstddef>
#include <string>

#include "host/validate/report/check_result.h"
#include "host/validate/rig/audio_rig.h"

/// -100 dBFS: 20 dB under the noise floor of 16-bit audio, and far above what
/// another summing order in single precision leaves (-114 dBFS in LSP's
/// multiband compressor).
constexpr double kDifferenceTolerance = 1e-5;
/// "-100 dBFS"
std::string differenceToleranceText();

struct OutputDifference {
    bool identical = true;
    /// The largest difference of one sample; infinity where only one side is NaN.
    double largest = 0.0;
    SamplePosition whereLargest;
    /// The first frame from which on every sample agrees within the tolerance.
    std::size_t settledFrom = 0;
    std::size_t frames = 0;

    bool withinTolerance() const { return largest <= kDifferenceTolerance; }
    /// Whether the difference dies away for good: the outputs agree within the
    /// tolerance over at least the last quarter of what was compared.
    bool converges() const;
};

OutputDifference compareOutputs(const AudioBuffer& expected, const AudioBuffer& actual);

/// Records nothing when `actual` equals `expected` bit for bit, a note when no
/// sample differs by more than the tolerance, a WARN with the time it takes at
/// `rate` when the difference dies away, and a FAIL otherwise. The finding starts
/// with `what` and names the largest difference: where, and how big in dBFS.
void judgeSameOutput(Findings& findings, const std::string& what, const AudioBuffer& expected,
                     const AudioBuffer& actual, double rate);

/// Whether two new instances fed the same input agree within the tolerance; only
/// then can a difference between other renders be blamed on how they were made.
/// A WARN otherwise, saying that `uncompared` was not compared (a noise generator's
/// output is not reproducible, and neither is one that reads uninitialised memory).
bool judgeReproducible(Findings& findings, const AudioBuffer& first, const AudioBuffer& second,
                       const std::string& uncompared);
