// The validator's own random numbers: the same seed gives the same sequence on
// every platform and library, so that a reported failure can be replayed with
// `--seed`. (The standard distributions may differ between library versions.)
#pragma once

#include <cstdint>
#include <string_view>

class SeededRandom {
public:
    explicit SeededRandom(uint64_t seed) : state_(seed) {}
    /// A generator of its own for each check, so that adding a step to one check
    /// leaves the numbers of every other check alone.
    SeededRandom(uint64_t seed, std::string_view stream);

    uint64_t next();
    /// Uniform in [low, high], both included.
    int64_t between(int64_t low, int64_t high);
    /// Uniform in [0, 1).
    float unit();
    /// Normal with mean 0 and deviation 1.
    double gaussian();

private:
    uint64_t state_;
};
