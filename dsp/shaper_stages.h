// Tube and Water cut at their vector maths, so that a render loop can evaluate the
// powers or sines of many frames in one pass. Tube's powers read only the samples
// and the frame's controls, never the state: they can all come first. Water's sines
// read the phase, which the state's recurrence makes, but nothing of the state
// reads a sine: the recurrence can run first and the sines after it. Run in the
// order shown, the stages give the bits of shapeTube and shapeWater, which are
// built from them. Real-time safe: no allocation, lock or library call.
#pragma once

#include "dsp/shapers.h"

/// Samples in one frame at 16x, both channels: left 16, then right 16.
constexpr int kFrameSamples = 2 * kShaperBlockLength;

/// What Tube works out once per frame from its controls.
struct TubeCall {
    double drive;
    double ceilingCoeff;    // single(rateFactor * 0.008)
    double curveFloor;      // single(pow(0.0001f, drive))
    double curveNorm;       // single(1 / (pow(drive + 0.0001f, drive) - curveFloor))
    double posScale;        // single(1.2f / (drive + 0.2f))
    double negScale;        // posScale + negScaleDelta, both singles, summed as doubles
    double curveGainCoeff;  // edge * edge * rateFactor
    double master;
};

/// The frame's values; `kept` spares the drive's powers while its bits stay.
TubeCall makeTubeCall(const ShaperControls& controls, TubeDriveValues& kept);

/// bases[i] for the frame's 32 samples (left 16, then right 16): the base of each
/// sample's power, its magnitude times the scale of its sign, plus the offset.
void tubeCurveBases(const TubeCall& call, const float* left, const float* right, double* bases);

/// The recurrences and the output, from powers[i] = pow(bases[i], call.drive).
void shapeTubeFromPowers(const TubeCall& call, const double* powers, float* left, float* right, TubeState& state);

/// What Water works out once per frame from its controls.
struct WaterCall {
    double periodCoeff;  // edge * edge
    double sineGain;     // single(drive + 1)
    double bias;
    double master;
};

WaterCall makeWaterCall(const ShaperControls& controls);

/// The half-wave tracker and the phase recurrence over the frame's samples: the
/// phase (the inner sine's argument) and the amplitude of each of the 32 samples.
void advanceWaterPhases(const WaterCall& call, const float* left, const float* right, WaterState& state,
                        double* phases, double* amplitudes);

/// phases[i] += sines[i] * bias * 4 for the frame's 32 samples, from the inner
/// sines of the same phases; false, and nothing changed, when bias is +0: then the
/// pushed phase is the phase itself to the bit (p + sin(p) * +0 is p, a zero's sign
/// included, and NaN for a NaN or infinite p), so the outer sine is the inner one.
bool pushWaterPhases(const WaterCall& call, const double* sines, double* phases);

/// The 32 outputs from the outer sines and the amplitudes, over the input samples.
void writeWaterOutputs(const WaterCall& call, const double* sines, const double* amplitudes, float* left,
                       float* right);
