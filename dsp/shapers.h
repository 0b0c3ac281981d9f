// The four shaping modes. Each rewrites one frame's oversampled block in place:
// 16 left samples, then 16 right samples, in order. All arguments are the same for
// the whole call. None allocates, locks or does I/O; they are safe on the audio
// thread. State pairs: element 2k is the left channel's, 2k + 1 the right's.
#pragma once

#include <cstdint>

#include "dsp/shaper_state.h"

/// Gain riding held at or below full scale, limited to 0.99. Uses double pairs 0, 1.
void shapeStandard(double* stateDoubles, float drive, float bias, float master, float* left, float* right,
                   float edge, float rateFactor);

/// Normalised power curve under a sinking, latching ceiling. Uses double pairs 0 to 3
/// and both word pairs. Calls `pow`.
void shapeTube(double* stateDoubles, float drive, float bias, float master, float* left, float* right,
               float edge, uint32_t* stateWords, float rateFactor);

/// A pulse at every crossing to another integer level. Uses double pairs 0, 1 and word pair 0.
void shapeFrizz(double* stateDoubles, float drive, float bias, float master, float* left, float* right,
                uint32_t* stateWords, float edge, float rateFactor);

/// Resynthesis as a phase-modulated sine following the input's half-waves. Uses all
/// six double pairs and both word pairs. Calls `sin`.
void shapeWater(double* stateDoubles, float drive, float bias, float master, float* left, float* right,
                uint32_t* stateWords, float edge);

/// The values every shaper receives for one frame: this frame's smoothed controls.
struct ShaperControls {
    float drive = 1.0f;  // the selected mode's gain law applied to the smoothed Gain
    float bias = 0.0f;
    float master = 1.0f;
    float edge = 1.0f;
    float rateFactor = 1.0f;
};

/// Runs the shaper that `type` selects on one frame, with the arguments in its own
/// order; a type outside 0 to 3 leaves the frame as it is.
void shapeFrame(int32_t type, ShaperState& state, const ShaperControls& controls, float* left, float* right);
