// Control port values and the normalised 0..1 values of the effect's parameters.
// The ports show what the VST display shows where that maps back exactly, by each
// parameter's display law:
//
//   mode name:  normalised = round(v) / 4, v clamped to 0..3 (the mode number)
//   percent:    normalised = float(v / 100), v clamped to 0..100
//   decibels:   normalised = v, clamped to 0..1 (the curve has no exact inverse)
//
// NaN counts as the port's minimum. Every port value maps to one normalised value.
#pragma once

#include <cstdint>

struct PortRange {
    float minimum;
    float maximum;
};

/// The range of the control port that sets `parameter`.
PortRange portRange(int32_t parameter);

/// The normalised value a port value sets; clamps to the port's range.
float normalisedFromPort(int32_t parameter, float portValue);

/// The port value that shows the normalised value `normalised`: for Gain, Edge
/// and Bias the VST display's value times 100, for Type the mode number. Maps back
/// exactly through normalisedFromPort for every factory program value.
float portFromNormalised(int32_t parameter, float normalised);
