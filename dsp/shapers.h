// The four shaping modes, in one shape: this frame's controls, the frame's
// oversampled block (16 left samples, then 16 right samples, rewritten in place
// in order), and the mode's own state. None allocates, locks or does I/O; they are
// safe on the audio thread.
#pragma once

#include <cstdint>

#include "dsp/contract.h"
#include "dsp/sample_bits.h"
#include "dsp/shaper_state.h"

/// The values every shaper receives for one frame: this frame's smoothed controls.
struct ShaperControls {
    float drive = 1.0f;  // the selected mode's gain law applied to the smoothed Gain
    float bias = 0.0f;
    float master = 1.0f;
    float edge = 1.0f;
    float rateFactor = 1.0f;
};

/// What every shaper needs of the frame: two blocks of 16 samples that share no byte.
inline void checkShaperFrame(const float* left, const float* right) {
    OMBRELUX_ASSERT(left && right && floatsApart(left, right, kShaperBlockLength));
}

/// Gain riding held at or below full scale, limited to 0.99.
void shapeStandard(const ShaperControls& controls, float* left, float* right, StandardState& state);

/// Normalised power curve under a sinking, latching ceiling. Calls `pow`.
void shapeTube(const ShaperControls& controls, float* left, float* right, TubeState& state);

/// A pulse at every crossing to another integer level.
void shapeFrizz(const ShaperControls& controls, float* left, float* right, FrizzState& state);

/// Resynthesis as a phase-modulated sine following the input's half-waves. Calls
/// `sin`; takes no rateFactor.
void shapeWater(const ShaperControls& controls, float* left, float* right, WaterState& state);

/// Runs the shaper that `type` selects on one frame; a type outside 0 to 3 leaves
/// the frame as it is.
void shapeFrame(int32_t type, ShaperState& state, const ShaperControls& controls, float* left, float* right);
