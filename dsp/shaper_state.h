// The memory that the four shaping modes share, and what each mode keeps in it.
// A change of mode hands the new mode this block as the old one left it (only a
// resume clears it), so each mode's state is a named layout over the same bytes:
// twelve doubles, then four words, each quantity a left and right pair ([0] the
// left channel's). What Tube leaves as its ceiling, Water reads as its peak.
#pragma once

#include <cstddef>
#include <cstdint>

/// Gain riding: two one-pole stages of the gain.
struct StandardState {
    double gain1[2];
    double gain2[2];
};

/// The sinking ceiling, the curve's gain stages, the latch and the last sign bit.
struct TubeState {
    double ceiling1[2];
    double ceiling2[2];
    double gain1[2];
    double gain2[2];
    double otherModes[4];  // doubles only Water uses
    uint32_t latched[2];   // any nonzero value counts as latched
    uint32_t signBit[2];   // 0 or 0x80000000
};

/// The pulse's two stages and the last integer level.
struct FrizzState {
    double pulse1[2];
    double pulse2[2];
    double otherModes[8];  // doubles only Tube and Water use
    uint32_t level[2];     // a signed 32-bit level
};

/// The half-wave tracker, the sine's phase and the period's two stages.
struct WaterState {
    double peak[2];
    double amplitude[2];
    double length[2];
    double phase[2];
    double period1[2];
    double period2[2];
    uint32_t lastSignBit[2];  // 0 or 0x80000000
    uint32_t count[2];        // a signed count of samples since the last sign change
};

union ShaperState {
    static constexpr int kDoubleCount = 12;
    static constexpr int kWordCount = 4;

    // The block as a whole: what a resume clears and a mode change hands on.
    struct {
        double doubles[kDoubleCount];
        uint32_t words[kWordCount];
    };
    StandardState standard;
    TubeState tube;
    FrizzState frizz;
    WaterState water;
};

static_assert(sizeof(ShaperState) == ShaperState::kDoubleCount * sizeof(double) + ShaperState::kWordCount * sizeof(uint32_t));
static_assert(offsetof(TubeState, latched) == offsetof(ShaperState, words));
static_assert(offsetof(FrizzState, level) == offsetof(ShaperState, words));
static_assert(offsetof(WaterState, lastSignBit) == offsetof(ShaperState, words));
static_assert(sizeof(StandardState) <= offsetof(ShaperState, words));

/// Shaping modes, as selected by the Type parameter. Any other value shapes nothing.
enum ShaperType : int32_t {
    kShaperStandard = 0,
    kShaperTube = 1,
    kShaperFrizz = 2,
    kShaperWater = 3,
};

constexpr int32_t kShaperTypeCount = 4;
