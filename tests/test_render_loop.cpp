// Audio properties of the render loop, measured from outside: latency, gain,
// block-split invariance, buffer handling and how bad samples pass through.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

#include "dsp/kernel.h"
#include "effect_fixture.h"
#include "tests/support/same_bits.h"

namespace {

// Feeds impulses, constants, noise and NaN through the effect and judges it by the samples that
// come out, with a few reads of the engine state. Tests on the LinearChain fixture switch the
// shaper off, so the output is a plain filtering of the input whose peak, gain and length can be
// worked out beforehand. Most others render a reference instance the ordinary way and compare a
// second one with it bit for bit. Output depends on the frames that came before, so both instances
// must receive the same samples in the same order.
constexpr float kNoShaperType = -1.0f;  // a Type below -0.25 selects no shaper: the chain stays linear
constexpr int kLatency = 32;

// The coefficients written to h are dropped; only designKernel's return value is used, as the sum
// of the taps.
double kernelSum() {
    float h[kKernelTaps];
    return designKernel(h);
}

// Both channels draw in turn from one generator, so they differ from each other, while the same
// seed and level repeat the same buffer.
StereoBuffer noise(size_t frames, unsigned seed, float level = 0.5f) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-level, level);
    StereoBuffer buffer(frames);
    for (size_t i = 0; i < frames; ++i) {
        buffer.left[i] = sample(random);
        buffer.right[i] = sample(random);
    }
    return buffer;
}

// The framework builds a new fixture for each test, so each starts with an effect that has no
// history from another.
struct LinearChain : ::testing::Test {
    std::unique_ptr<Brontel> effect = makeEffect();
    void SetUp() override { effect->setParameter(kParamType, kNoShaperType); }
};

TEST_F(LinearChain, ImpulsePeaksThirtyOneFramesLaterWithTheKernelsGroupDelay) {
    StereoBuffer input(256);
    input.left[10] = 1.0f;
    input.right[10] = -1.0f;
    const StereoBuffer output = renderInBlocks(*effect, input, {256});

    const auto peak = std::max_element(output.left.begin(), output.left.end());
    EXPECT_EQ(peak - output.left.begin(), 10 + 31);
    double weighted = 0.0, total = 0.0;
    for (size_t t = 0; t < output.frames(); ++t) {
        // This is the centre of mass of the response, counted from the impulse at frame 10.
        weighted += (static_cast<double>(t) - 10.0) * output.left[t];
        total += output.left[t];
        ASSERT_EQ(output.right[t], -output.left[t]) << "the chain is linear and the channels alike";
    }
    // 495 / 16 is 30.9375 frames, slightly before the peak at whole frame 31; the tolerance of
    // 0.001 is fine enough to tell the two apart.
    EXPECT_NEAR(weighted / total, 495.0 / 16.0, 1e-3);
    for (size_t t = 0; t < 10; ++t) EXPECT_EQ(output.left[t], 0.0f) << "frame " << t;
    // Starts at frame 74, 64 frames after the impulse: the response must have ended completely,
    // not merely faded.
    for (size_t t = 10 + 2 * kLatency; t < output.frames(); ++t) EXPECT_EQ(output.left[t], 0.0f) << "frame " << t;
}

TEST_F(LinearChain, ConstantInputSettlesAtTheInterpolatorGain) {
    StereoBuffer input(200);
    std::fill(input.left.begin(), input.left.end(), 1.0f);
    const StereoBuffer output = renderInBlocks(*effect, input, {200});
    // The last of 200 frames lies well beyond the filters' reach back to the start, so it sees
    // nothing but the constant.
    EXPECT_NEAR(output.left.back(), kernelSum() / 16.0, 1e-5);
    // A fixed number as well, because the check above would follow any change in designKernel.
    EXPECT_NEAR(output.left.back(), 1.07, 0.01);
    EXPECT_EQ(output.right.back(), 0.0f);
}

TEST_F(LinearChain, NanPoisonsExactlyTheFramesThatSeeItThenClears) {
    StereoBuffer input = noise(200, 7);
    input.left[20] = std::nanf("");
    const StereoBuffer output = renderInBlocks(*effect, input, {200});
    for (size_t t = 0; t < output.frames(); ++t) {
        // Frames 20 to 82 are NaN and frame 83 is finite again. A NaN caught in a feedback path
        // would never leave, so this also shows that the sample passes only through finite
        // history.
        const bool shouldBeNan = t >= 20 && t < 20 + 63;
        ASSERT_EQ(std::isnan(output.left[t]), shouldBeNan) << "frame " << t;
        ASSERT_TRUE(std::isfinite(output.right[t])) << "frame " << t;
    }
}

TEST_F(LinearChain, WritePositionCyclesThroughTheHistoryAcrossBlocks) {
    const StereoBuffer input = noise(100, 1);
    size_t done = 0;
    // The running totals 1, 31, 33, 73 and 100 give the indices 1, 31, 1, 9 and 4. The third block
    // crosses the wrap, and the fourth is longer than the whole history. Each block reads the same
    // first samples, since only the index is checked.
    for (int length : {1, 30, 2, 40, 27}) {
        float* inputs[2] = {const_cast<float*>(input.left.data()), const_cast<float*>(input.right.data())};
        StereoBuffer out(static_cast<size_t>(length));
        float* outputs[2] = {out.left.data(), out.right.data()};
        effect->processReplacing(inputs, outputs, length);
        done += static_cast<size_t>(length);
        EXPECT_EQ(effect->engineState().writeIndex, static_cast<int32_t>(done % 32));
    }
}

TEST(RenderLoop, SilenceAfterResumeGivesExactZeros) {
    auto effect = makeEffect();  // Standard mode maps +0 to +0
    // Fills the history with signal, so that the zeros below depend on resume clearing it.
    renderInBlocks(*effect, noise(500, 3), {500});
    effect->resume();
    const StereoBuffer output = renderInBlocks(*effect, StereoBuffer(300), {300});
    for (size_t t = 0; t < output.frames(); ++t) {
        // Comparing bits rejects -0.0, which == would accept.
        ASSERT_EQ(std::bit_cast<uint32_t>(output.left[t]), 0u) << "frame " << t;
        ASSERT_EQ(std::bit_cast<uint32_t>(output.right[t]), 0u) << "frame " << t;
    }
}

struct BlockSplit {
    const char* name;
    std::vector<int> lengths;
};

class BlockSplitInvariance : public ::testing::TestWithParam<BlockSplit> {};

TEST_P(BlockSplitInvariance, AnySplitGivesTheSameOutputAsOneBlock) {
    const StereoBuffer input = noise(5000, 11, 0.9f);
    auto whole = makeEffect();
    // Two instances are needed because the first render leaves its history behind.
    auto split = makeEffect();
    const StereoBuffer expected = renderInBlocks(*whole, input, {5000});
    const StereoBuffer actual = renderInBlocks(*split, input, GetParam().lengths);
    EXPECT_TRUE(bitIdentical(expected.left, actual.left));
    EXPECT_TRUE(bitIdentical(expected.right, actual.right));
}

// The mixed list adds up to 4704 frames, not 5000, so the test relies on renderInBlocks starting
// the list again until the input is used up.
INSTANTIATE_TEST_SUITE_P(Lengths, BlockSplitInvariance,
                         ::testing::Values(BlockSplit{"one", {1}}, BlockSplit{"seven", {7}},
                                           BlockSplit{"sixtyfour", {64}}, BlockSplit{"large", {4096}},
                                           BlockSplit{"mixed", {1, 7, 64, 3, 500, 33, 4096}}),
                         [](const auto& info) { return info.param.name; });

TEST(RenderLoop, NullRightInputIsASilentRightChannel) {
    const StereoBuffer input = noise(300, 5);
    StereoBuffer silentRight = input;
    std::fill(silentRight.right.begin(), silentRight.right.end(), 0.0f);
    auto reference = makeEffect();
    const StereoBuffer expected = renderInBlocks(*reference, silentRight, {300});

    auto effect = makeEffect();
    StereoBuffer output(300);
    float* inputs[2] = {const_cast<float*>(input.left.data()), nullptr};
    float* outputs[2] = {output.left.data(), output.right.data()};
    effect->processReplacing(inputs, outputs, 300);
    EXPECT_TRUE(bitIdentical(output.left, expected.left));
    EXPECT_TRUE(bitIdentical(output.right, expected.right));
}

// Skipping the right channel while its output is null would leave its history stale, and the
// frames just after 150 would differ. The right comparison therefore starts at 150, the first
// frame with somewhere to go.
TEST(RenderLoop, NullRightOutputStillComputesTheRightChannel) {
    const StereoBuffer input = noise(300, 5);
    auto reference = makeEffect();
    const StereoBuffer expected = renderInBlocks(*reference, input, {300});

    auto effect = makeEffect();
    StereoBuffer output(300);
    float* inputs[2] = {const_cast<float*>(input.left.data()), const_cast<float*>(input.right.data())};
    float* leftOnly[2] = {output.left.data(), nullptr};
    effect->processReplacing(inputs, leftOnly, 150);
    float* both[2] = {output.left.data() + 150, output.right.data() + 150};
    inputs[0] += 150;
    inputs[1] += 150;
    effect->processReplacing(inputs, both, 150);
    EXPECT_TRUE(bitIdentical(output.left, expected.left));
    EXPECT_TRUE(std::equal(output.right.begin() + 150, output.right.end(), expected.right.begin() + 150));
}

TEST(RenderLoop, InPlaceProcessingMatchesSeparateBuffers) {
    const StereoBuffer input = noise(700, 9);
    auto reference = makeEffect();
    const StereoBuffer expected = renderInBlocks(*reference, input, {100});

    auto effect = makeEffect();
    StereoBuffer buffer = input;
    for (size_t position = 0; position < buffer.frames(); position += 100) {
        float* channels[2] = {buffer.left.data() + position, buffer.right.data() + position};
        // Input and output are the very same pointers, so each sample must be read before it is
        // overwritten. The blocks of 100 match the reference and divide the 700 frames evenly.
        effect->processReplacing(channels, channels, 100);
    }
    EXPECT_TRUE(bitIdentical(buffer.left, expected.left));
    EXPECT_TRUE(bitIdentical(buffer.right, expected.right));
}

TEST(RenderLoop, ZeroOrNegativeFrameCountsChangeNothing) {
    const StereoBuffer input = noise(400, 13);
    auto reference = makeEffect();
    auto effect = makeEffect();
    // Both instances get some history first, so that a call which disturbed it would show in the
    // later render.
    renderInBlocks(*reference, input, {200});
    renderInBlocks(*effect, input, {200});

    // A negative count taken as unsigned would become huge and run far past these four frames.
    for (VstInt32 frames : {0, -1, -512}) {
        // Values the effect would never write: a written 0 or any output shows.
        StereoBuffer untouched(4);
        std::fill(untouched.left.begin(), untouched.left.end(), 42.0f);
        std::fill(untouched.right.begin(), untouched.right.end(), -42.0f);
        float* inputs[2] = {const_cast<float*>(input.left.data()), const_cast<float*>(input.right.data())};
        float* outputs[2] = {untouched.left.data(), untouched.right.data()};
        effect->processReplacing(inputs, outputs, frames);
        for (size_t t = 0; t < untouched.frames(); ++t) {
            EXPECT_EQ(untouched.left[t], 42.0f) << frames << " frames, frame " << t;
            EXPECT_EQ(untouched.right[t], -42.0f) << frames << " frames, frame " << t;
        }
    }
    // Both carry on from frame 200, so a shifted index or altered history shows here; both indices
    // should end at 600 % 32 = 24.
    const StereoBuffer expected = renderInBlocks(*reference, input, {400});
    const StereoBuffer actual = renderInBlocks(*effect, input, {400});
    EXPECT_TRUE(bitIdentical(actual.left, expected.left));
    EXPECT_EQ(effect->engineState().writeIndex, reference->engineState().writeIndex);
}

TEST(RenderLoop, ATargetStepIsHalfwayThereAfter83Frames) {
    auto effect = makeEffect();
    // Read before the parameter changes, as the point from which progress is measured.
    const float start = effect->engineState().controls[kSmoothedGain].stage2;
    effect->setParameter(kParamGain, 1.0f);
    // The target jumps at once, while stage2 moves only as frames are rendered.
    const float target = effect->engineState().controls[kSmoothedGain].target.load();
    ASSERT_EQ(target, 1.0f);

    StereoBuffer one(1);
    for (int frame = 1; frame <= 83; ++frame) {
        renderInBlocks(*effect, one, {1});
        const double moved = (effect->engineState().controls[kSmoothedGain].stage2 - start) / (target - start);
        if (frame == 1) {
            // Two smoothing stages in a row each cover 0.02 of their remaining distance per frame,
            // so the second has moved 0.0004 after one frame. After n frames the part still to go
            // is 0.98^n * (1 + 0.02 * n): about 0.504 at 82 and 0.497 at 83, which is why the
            // halfway point falls between them.
            EXPECT_NEAR(moved, 0.02 * 0.02, 1e-6);
        } else if (frame == 82) {
            EXPECT_LT(moved, 0.5);
        } else if (frame == 83) {
            EXPECT_GT(moved, 0.5);
        }
    }
}

}  // namespace
