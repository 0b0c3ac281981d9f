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

/// Tube's per-call values that depend on the drive alone: two powers and a
/// division, about a tenth of the mode's cost. Kept from call to call while the
/// drive's bits stay the same (bits, not values: -0.0 and NaN are keys like any
/// other), which is every frame of a steady Gain. A fresh one knows nothing.
struct TubeDriveValues {
    bool known = false;
    uint32_t driveBits = 0;
    float curveFloor = 0.0f;        // single(pow(0.0001f, drive))
    float curveNorm = 0.0f;         // single(1 / (pow(drive + 0.0001f, drive) - curveFloor))
    double positiveQuotient = 0.0;  // 1.2f / (drive + 0.2f), unrounded
};

/// Normalised power curve under a sinking, latching ceiling. Calls `pow`. `kept`
/// holds the drive's values between calls; what it holds never changes a bit of the
/// output.
void shapeTube(const ShaperControls& controls, float* left, float* right, TubeState& state, TubeDriveValues& kept);

/// The same, working the drive's values out afresh.
inline void shapeTube(const ShaperControls& controls, float* left, float* right, TubeState& state) {
    TubeDriveValues fresh;
    shapeTube(controls, left, right, state, fresh);
}

/// A pulse at every crossing to another integer level.
void shapeFrizz(const ShaperControls& controls, float* left, float* right, FrizzState& state);

/// Resynthesis as a phase-modulated sine following the input's half-waves. Calls
/// `sin`; takes no rateFactor.
void shapeWater(const ShaperControls& controls, float* left, float* right, WaterState& state);

/// Runs the shaper that `type` selects on one frame; a type outside 0 to 3 leaves
/// the frame as it is. `tubeKept` carries Tube's drive values from frame to frame.
void shapeFrame(int32_t type, ShaperState& state, TubeDriveValues& tubeKept, const ShaperControls& controls,
                float* left, float* right);

/// The same, with nothing kept from an earlier frame.
inline void shapeFrame(int32_t type, ShaperState& state, const ShaperControls& controls, float* left, float* right) {
    TubeDriveValues fresh;
    shapeFrame(type, state, fresh, controls, left, right);
}
