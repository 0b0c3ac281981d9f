// The controls the render loop smooths: each a target, written by the parameter
// side on any thread, and two one-pole stages that belong to the audio thread.
#pragma once

#include <atomic>
#include <cstdint>

/// The engine's smoothed controls, in the order it steps them every frame.
enum SmoothedSlot : int32_t {
    kSmoothedGain = 0,
    kSmoothedMaster = 1,
    kSmoothedEdge = 2,
    kSmoothedBias = 3,
};
constexpr int32_t kSmoothedCount = 4;

/// A relaxed atomic target gives plain aligned 32-bit loads and stores on x86.
struct SmoothedControl {
    std::atomic<float> target{0.0f};
    float stage1 = 0.0f;
    float stage2 = 0.0f;
};
