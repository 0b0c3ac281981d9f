// Renders are compared bit for bit: the first sample whose bits differ, with its
// channel and frame, is what a failing test reports.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

/// One buffer per channel.
using Planar = std::vector<std::vector<float>>;

inline bool bitIdentical(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

inline ::testing::AssertionResult sameBits(const Planar& expected, const Planar& actual) {
    if (expected.size() != actual.size()) return ::testing::AssertionFailure() << "channel counts differ";
    for (size_t channel = 0; channel < expected.size(); ++channel) {
        if (expected[channel].size() != actual[channel].size()) {
            return ::testing::AssertionFailure() << "channel " << channel << ": lengths differ";
        }
        for (size_t i = 0; i < expected[channel].size(); ++i) {
            if (std::memcmp(&expected[channel][i], &actual[channel][i], sizeof(float)) != 0) {
                return ::testing::AssertionFailure() << "channel " << channel << " frame " << i << ": expected "
                                                     << expected[channel][i] << ", got " << actual[channel][i];
            }
        }
    }
    return ::testing::AssertionSuccess();
}
