#include "tests/windows/render_plan.h"

#include <array>
#include <cstddef>

namespace render_plan {
namespace {

constexpr int32_t kParamGain = 1;
constexpr int32_t kParamEdge = 2;
constexpr int32_t kParamBias = 3;
constexpr int32_t kParamMaster = 4;

constexpr int64_t at(double fraction) { return static_cast<int64_t>(fraction * kFramesPerProgram); }

constexpr ParameterMove kMoves[] = {
    {at(0.35), kParamGain, 0.9f}, {at(0.45), kParamEdge, 0.2f},   {at(0.50), kParamBias, 0.8f},
    {at(0.60), kParamMaster, 0.6f}, {at(0.70), kParamGain, 0.3f}, {at(0.75), kParamEdge, 0.95f},
};

// A sine by rotation of a unit vector. The rotation's cosine and sine are written
// out (110, 277 and 173 Hz at 44.1 kHz) rather than computed, because libm's sin
// and cos are exactly what differs between the platforms under comparison.
class Rotor {
public:
    Rotor(double cosine, double sine) : c(cosine), s(sine) {}
    double next() {
        const double x2 = c * x - s * y;
        y = s * x + c * y;
        x = x2;
        return y;
    }

private:
    double c, s;
    double x = 1.0, y = 0.0;
};

// Numerical Recipes' 32-bit linear congruential generator, mapped to [-1, 1).
class Noise {
public:
    explicit Noise(uint32_t seed) : state(seed) {}
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }

private:
    uint32_t state;
};

// Silence, a rise into heavy overdrive, a long hold, a decay into near-silence
// (tiny and subnormal input levels), then true silence for the tails.
struct EnvelopePoint {
    double position;
    double level;
};
constexpr EnvelopePoint kEnvelope[] = {{0.00, 0.0}, {0.02, 0.0},  {0.30, 1.6},   {0.55, 1.6},
                                       {0.80, 0.05}, {0.85, 1e-6}, {0.88, 1e-39}, {0.90, 0.0}, {1.00, 0.0}};

double envelopeAt(double position) {
    for (std::size_t i = 1; i < std::size(kEnvelope); ++i) {
        const EnvelopePoint& a = kEnvelope[i - 1];
        const EnvelopePoint& b = kEnvelope[i];
        if (position <= b.position) return a.level + (b.level - a.level) * (position - a.position) / (b.position - a.position);
    }
    return 0.0;
}

}  // namespace

std::span<const ParameterMove> parameterMoves() { return kMoves; }

std::vector<float> testSignal() {
    Rotor low(0.9998771913257585, 0.01567170273176101);
    Rotor mid(0.9992213258994449, 0.03945556827312691);
    Rotor right(0.9996962454579567, 0.024645827583283722);
    Noise noiseLeft(1u), noiseRight(0x9e3779b9u);

    std::vector<float> samples(static_cast<std::size_t>(kFramesPerProgram * kChannels));
    for (int64_t n = 0; n < kFramesPerProgram; ++n) {
        const double level = envelopeAt(static_cast<double>(n) / kFramesPerProgram);
        // Different material on each side, so that swapped channels show.
        const double left = 0.6 * low.next() + 0.3 * mid.next() + 0.1 * noiseLeft.next();
        const double rightSide = 0.5 * right.next() + 0.5 * noiseRight.next();
        samples[static_cast<std::size_t>(n * kChannels)] = static_cast<float>(level * left);
        samples[static_cast<std::size_t>(n * kChannels + 1)] = static_cast<float>(level * rightSide);
    }
    return samples;
}

}  // namespace render_plan
