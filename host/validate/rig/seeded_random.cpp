#include "host/validate/rig/seeded_random.h"

#include <cmath>
#include <numbers>

namespace {
// FNV-1a: folds a name into the seed.
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
}  // namespace

SeededRandom::SeededRandom(uint64_t seed, std::string_view stream) : state_(seed) {
    uint64_t hash = kFnvOffset;
    for (char c : stream) {
        hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
    }
    state_ ^= hash;
}

// splitmix64: small, fast, and good enough for test data.
uint64_t SeededRandom::next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

int64_t SeededRandom::between(int64_t low, int64_t high) {
    const uint64_t span = static_cast<uint64_t>(high - low) + 1;
    return low + static_cast<int64_t>(span == 0 ? next() : next() % span);
}

float SeededRandom::unit() {
    // 24 random bits: every value is exact in a float and below 1.
    return static_cast<float>(next() >> 40) * 0x1.0p-24f;
}

double SeededRandom::gaussian() {
    // Box-Muller, with u1 kept away from 0.
    const double u1 = (static_cast<double>(next() >> 11) + 1.0) * 0x1.0p-53;
    const double u2 = static_cast<double>(next() >> 11) * 0x1.0p-53;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}
