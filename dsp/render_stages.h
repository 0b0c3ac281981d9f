// The render loop's stages, each over one batch of up to kRenderBatch frames held
// in a FrameBatch, and run in this order: every stage finishes the whole batch
// before the next begins, so that the powers and sines of the batch go through the
// vector kernels in long passes. The order of the arithmetic within each frame and channel is that of
// frame-by-frame rendering: the output bits are the same. Real-time safe.
#pragma once

#include <cstdint>

#include "dsp/render_loop.h"

/// Steps the smoothers, writes the history and raises each of the `count` input
/// frames to 16x into the batch's samples, advancing the write position. A null
/// `inRight` is silence.
void oversampleBatch(OversamplingEngine& engine, FrameBatch& batch, const float* inLeft, const float* inRight,
                     int32_t count);

/// Tube's powers for every Tube frame of the batch, in one pass: their bases read
/// the samples and the frame's controls, never the shaper state.
void evaluateTubePowers(OversamplingEngine& engine, FrameBatch& batch, int32_t count);

/// The recurrences, frame by frame in order: each frame's mode finds the shaper
/// state as the frame before it left it. Water's frames stop at their phases.
void runRecurrences(OversamplingEngine& engine, FrameBatch& batch, int32_t count);

/// Water's sines for every Water frame of the batch, each sine in one pass, and
/// their outputs: nothing in the state reads a sine.
void finishWaterFrames(FrameBatch& batch, int32_t count);

/// Stores the batch's shaped frames in slots firstSlot on of the current epoch and
/// decimates them into `count` output samples per channel; a null `outRight` is not
/// written.
void decimateBatch(OversamplingEngine& engine, const FrameBatch& batch, int32_t firstSlot, int32_t count,
                   float* outLeft, float* outRight);
