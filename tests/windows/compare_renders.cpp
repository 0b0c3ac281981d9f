// Compares two output files of ombrelux_vst_runner program by program and says, for
// each, how far the candidate is from the reference.
//
// Usage: ombrelux_compare_renders <reference> <candidate> <tolerance 0> ... <tolerance 7>
// A tolerance is the largest absolute difference allowed in a sample of that
// program; 0 demands identical bits (so +0 against -0, or a NaN, fails too).
// Exit status 0 when every program is within its tolerance, 1 otherwise.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/windows/render_plan.h"

namespace {

// With 65536 frames of 2 channels this is 131072 interleaved samples, so program 3 starts at
// sample 393216 of a render.
constexpr std::size_t kSamplesPerProgram = static_cast<std::size_t>(render_plan::kFramesPerProgram * render_plan::kChannels);
constexpr std::size_t kSamplesPerFile = kSamplesPerProgram * render_plan::kPrograms;

std::optional<std::vector<float>> readRender(const char* path) {
    constexpr std::size_t kBytes = kSamplesPerFile * sizeof(float);
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    // The file was opened at its end, so tellg gives its size. A file that cannot be opened counts
    // as -1 bytes and fails the same check as a short or long one.
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    if (size != static_cast<std::streamoff>(kBytes)) {
        std::fprintf(stderr, "%s: not a complete render (%lld bytes, expected %zu)\n", path,
                     static_cast<long long>(size), kBytes);
        return std::nullopt;
    }
    std::vector<float> samples(kSamplesPerFile);
    // Reading must start over from the front, since the size query left the position at the end.
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(kBytes))) {
        std::fprintf(stderr, "%s: cannot read\n", path);
        return std::nullopt;
    }
    return samples;
}

std::optional<double> parseTolerance(const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Rejects text without a number, trailing characters as in "0.1x", and negatives. Written as a
    // negated comparison, the last test also turns away NaN, which fails every ordering.
    if (end == text || *end != '\0' || !(value >= 0.0)) return std::nullopt;
    return value;
}

// Distance in representable floats; meaningful for finite values of one sign.
int64_t ulpDistance(float a, float b) {
    auto ordered = [](float x) {
        const int64_t bits = std::bit_cast<int32_t>(x);
        // Mirrors negative floats below zero so that integer order follows float order: -0 maps to
        // 0 like +0, and -1.0f to -1065353216, the opposite of 1.0f. The 64-bit type keeps the
        // later subtraction from overflowing.
        return bits < 0 ? INT32_MIN - bits : bits;
    };
    return std::llabs(ordered(a) - ordered(b));
}

struct ProgramDifference {
    std::size_t differing = 0;
    // Means something only when differing is not zero.
    std::size_t firstFrame = 0;
    // This and maxUlps cover only pairs in which both samples are finite.
    double maxAbsolute = 0.0;
    int64_t maxUlps = 0;
    bool nonFinite = false;
};

ProgramDifference compareProgram(const float* reference, const float* candidate) {
    ProgramDifference d;
    for (std::size_t i = 0; i < kSamplesPerProgram; ++i) {
        // Comparing bits lets equal NaNs pass as identical, while +0 against -0 counts as
        // differing with a distance of 0.
        if (std::bit_cast<uint32_t>(reference[i]) == std::bit_cast<uint32_t>(candidate[i])) continue;
        // The count is still zero only at the first mismatch. Samples are interleaved, so index 7
        // lies in frame 3.
        if (d.differing++ == 0) d.firstFrame = i / render_plan::kChannels;
        if (!std::isfinite(reference[i]) || !std::isfinite(candidate[i])) {
            d.nonFinite = true;
            // A difference involving infinity or NaN would spoil the maxima, so the pair is only
            // counted and flagged.
            continue;
        }
        d.maxAbsolute = std::max(d.maxAbsolute, std::fabs(static_cast<double>(reference[i]) - candidate[i]));
        d.maxUlps = std::max(d.maxUlps, ulpDistance(reference[i], candidate[i]));
    }
    return d;
}

bool withinTolerance(const ProgramDifference& d, double tolerance) {
    if (d.differing == 0) return true;
    // A positive tolerance accepts a +0/-0 mismatch, but no tolerance, not even an infinite one,
    // excuses a differing pair with a non-finite value.
    return tolerance > 0.0 && !d.nonFinite && d.maxAbsolute <= tolerance;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 + render_plan::kPrograms) {
        std::fprintf(stderr, "usage: %s <reference> <candidate> <tolerance per program, %d of them>\n", argv[0],
                     render_plan::kPrograms);
        // Unusable arguments end with status 2, apart from the 1 used for unreadable renders and
        // failed comparisons.
        return 2;
    }
    std::vector<double> tolerances;
    for (int program = 0; program < render_plan::kPrograms; ++program) {
        const auto tolerance = parseTolerance(argv[3 + program]);
        if (!tolerance) {
            std::fprintf(stderr, "%s: '%s' is not a tolerance\n", argv[0], argv[3 + program]);
            return 2;
        }
        tolerances.push_back(*tolerance);
    }
    const auto reference = readRender(argv[1]);
    const auto candidate = readRender(argv[2]);
    // Checked only after both reads, so one run reports problems with either file.
    if (!reference || !candidate) return 1;

    bool allWithin = true;
    for (int program = 0; program < render_plan::kPrograms; ++program) {
        const std::size_t offset = kSamplesPerProgram * static_cast<std::size_t>(program);
        const ProgramDifference d = compareProgram(reference->data() + offset, candidate->data() + offset);
        const bool ok = withinTolerance(d, tolerances[program]);
        // The loop goes on after a failure so that every program gets its line.
        allWithin = allWithin && ok;
        if (d.differing == 0) {
            std::printf("program %d: identical (tolerance %g) ok\n", program, tolerances[program]);
        } else {
            std::printf("program %d: %zu of %zu samples differ, first at frame %zu, max |difference| %.9g (%lld ulp)%s"
                        " (tolerance %g) %s\n",
                        program, d.differing, kSamplesPerProgram, d.firstFrame, d.maxAbsolute,
                        static_cast<long long>(d.maxUlps), d.nonFinite ? ", non-finite values" : "",
                        tolerances[program], ok ? "ok" : "FAILED");
        }
    }
    return allWithin ? 0 : 1;
}
