// What the comparison runner feeds each factory program and how: the same stereo
// signal, cut into blocks of changing size, with a few parameter moves on the way.
// The runner on every platform follows this plan, so the outputs of two builds of
// the plug-in can be compared sample by sample.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace render_plan {

constexpr int kChannels = 2;
constexpr int kPrograms = 8;
constexpr int64_t kFramesPerProgram = 65536;
constexpr float kSampleRate = 44100.0f;
/// Block sizes in turn, from single frames to the largest block the host announces.
constexpr int32_t kBlockSizes[] = {1, 7, 64, 512, 3, 1024, 33, 256, 2, 100, 1000, 5};
constexpr int32_t kMaxBlockSize = 1024;

struct ParameterMove {
    int64_t frame;  // applied before the first block that starts at or after this frame
    int32_t index;
    float value;
};

/// Moves of Gain, Edge, Bias and Master; never Type, so that each program's output
/// comes from its own shaping mode only.
std::span<const ParameterMove> parameterMoves();

/// The input, interleaved left/right, `kFramesPerProgram` frames. Built from integer
/// and basic floating-point arithmetic only, never the C library's maths, so it is
/// bit-identical on every platform.
std::vector<float> testSignal();

}  // namespace render_plan
