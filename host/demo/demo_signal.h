// Test signals the demo synthesizes, so that no audio files live in the repository.
#pragma once

#include <vector>

/// A strummed, plucked-string chord, then a sine sweep across the audible range:
/// interleaved stereo at `sampleRate`, a few seconds long, peaking below full scale.
std::vector<float> demoMusic(int sampleRate);

/// A steady sine on every channel, interleaved.
std::vector<float> sineTone(double frequency, double amplitude, double seconds, int sampleRate, int channels);
