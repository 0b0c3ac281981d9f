// The render loop's stages over one batch: whatever mix of modes and biases the
// batch's frames hold (the mode may change at any frame, from another thread), each
// frame must come out as the frame-by-frame shaper call makes it, with the shaper
// state handed on from frame to frame.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/effect_core.h"
#include "dsp/render_stages.h"
#include "test_shape_support.h"

namespace {

using shapetest::sameBits;

constexpr int32_t kNone = -1;  // no shaper

struct ModeMix {
    const char* name;
    std::array<int32_t, kRenderBatch> types;
    std::array<float, kRenderBatch> biases;
};

const ModeMix kMixes[] = {
    {"AllTube", {1, 1, 1, 1, 1, 1, 1, 1}, {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f}},
    {"AllWater", {3, 3, 3, 3, 3, 3, 3, 3}, {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f}},
    {"WaterBiasZeroOnly", {3, 3, 3, 3, 3, 3, 3, 3}, {0, 0, 0, 0, 0, 0, 0, 0}},
    // Frames whose phases are not pushed share the outer sine's pass with ones that are.
    {"WaterBiasZeroBetweenOthers", {3, 3, 3, 3, 3, 3, 3, 3}, {0.4f, 0, 0.7f, 0, 0, 1.0f, 0, -0.0f}},
    {"TubeAndWaterAlternating", {1, 3, 1, 3, 1, 3, 1, 3}, {0.4f, 0, 0.4f, 0.2f, 0.4f, 0, 0.4f, 1.0f}},
    {"EveryModeInTurn", {0, 1, 2, 3, kNone, 3, 1, 0}, {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0, 0.4f, 0.4f}},
    {"OneTubeAmongOthers", {3, 0, 2, 1, kNone, 3, 3, 2}, {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f}},
};

float driveOf(int32_t type, int frame) {
    switch (type) {
        case kShaperTube:
            return 0.15f + 0.1f * static_cast<float>(frame);  // a new drive at every frame
        case kShaperWater:
            return 40.0f + static_cast<float>(frame);
        default:
            return 500.0f;
    }
}

class RenderStages : public ::testing::TestWithParam<ModeMix> {};

TEST_P(RenderStages, ABatchOfMixedModesIsShapedAsFrameByFrame) {
    const ModeMix& mix = GetParam();
    EffectCore core;
    core.setParameter(kParamType, 0.75f);
    core.clear();
    // A state that Water and then Tube have both written, and a history with signal.
    std::vector<float> left(96), right(96);
    for (int i = 0; i < 96; ++i) {
        left[i] = 0.8f * std::sin(0.05f * static_cast<float>(i)) + 0.1f * std::sin(1.3f * static_cast<float>(i));
        right[i] = 0.6f * std::sin(0.031f * static_cast<float>(i) + 0.5f);
    }
    std::vector<float> out(96);
    core.render(left.data(), right.data(), out.data(), nullptr, 48);
    core.setParameter(kParamType, 0.25f);
    core.render(left.data() + 48, right.data() + 48, out.data(), nullptr, 40);

    OversamplingEngine& e = core.engineForStages();
    FrameBatch& batch = *e.batch;
    oversampleBatch(e, batch, left.data() + 88, right.data() + 88, kRenderBatch);
    for (int j = 0; j < kRenderBatch; ++j) {
        batch.types[j] = mix.types[j];
        batch.controls[j].drive = driveOf(mix.types[j], j);
        batch.controls[j].bias = mix.biases[j];
    }

    std::vector<float> expected(batch.samples, batch.samples + kRenderBatch * kFrameSamples);
    ShaperState expectedState = e.shaperState;
    for (int j = 0; j < kRenderBatch; ++j) {
        float* frame = expected.data() + kFrameSamples * j;
        shapeFrame(mix.types[j], expectedState, batch.controls[j], frame, frame + kShaperBlockLength);
    }

    evaluateTubePowers(e, batch, kRenderBatch);
    runRecurrences(e, batch, kRenderBatch);
    finishWaterFrames(batch, kRenderBatch);

    for (int i = 0; i < kRenderBatch * kFrameSamples; ++i)
        ASSERT_TRUE(sameBits(batch.samples[i], expected[i])) << "frame " << i / kFrameSamples << ", sample "
                                                             << i % kFrameSamples;
    EXPECT_EQ(std::memcmp(&e.shaperState, &expectedState, sizeof(ShaperState)), 0);
}

INSTANTIATE_TEST_SUITE_P(Mixes, RenderStages, ::testing::ValuesIn(kMixes),
                         [](const ::testing::TestParamInfo<ModeMix>& info) { return std::string(info.param.name); });

}  // namespace
