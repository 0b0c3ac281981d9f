// The memory that the four shaping modes share. Each mode reads the doubles as
// six pairs and the words as two pairs; in every pair the left channel's value
// comes first. A change of mode hands the new mode this block as the old one left
// it; only a resume clears it.
#pragma once

#include <cstdint>

struct ShaperState {
    static constexpr int kDoubleCount = 12;
    static constexpr int kWordCount = 4;

    double doubles[kDoubleCount];
    uint32_t words[kWordCount];
};

/// Shaping modes, as selected by the Type parameter. Any other value shapes nothing.
enum ShaperType : int32_t {
    kShaperStandard = 0,
    kShaperTube = 1,
    kShaperFrizz = 2,
    kShaperWater = 3,
};

constexpr int32_t kShaperTypeCount = 4;
