// The prototype low-pass kernel and the two coefficient tables built from it.
// Run once when the effect is created; not for the audio thread (they call sin/cos).
#pragma once

/// Fills `kernel` (512 floats) with the Blackman-windowed sinc at 15/16 of the host's
/// Nyquist frequency, expressed at 16x; returns the sum of the unrounded taps (a
/// little above 17). The kernel is symmetric about tap 256 and h[256] = 1.
double designKernel(float* kernel);

/// Fills the 4096-float interpolator table: four blocks (rotations b = 0..3), each
/// 16 phase rows of 64 floats, row p holding every 16th tap from 15 - p, twice, so a
/// 32-entry window may start at any multiple of 4 without wrapping. Returns the
/// kernel's sum.
double buildUpsampleTable(float* table);

/// Fills the 1024-float decimator table: the kernel rotated by 16 taps, stored
/// twice, so a 512-entry window may start at any multiple of 16. Returns the sum.
double buildDownsampleTable(float* table);
