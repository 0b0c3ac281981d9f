// The linear chain (no shaper) against a plain frame-by-frame model of it, written
// here from the filter's definition: a circular history and a circular 16x buffer of
// 32 frames each, read in slot order, every dot product in the four-lane grouping.
// The effect batches, interleaves and vectorises all of this; the bits must not
// change, whatever the instruction set and the block split.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include "dsp/kernel.h"
#include "dsp/platform.h"
#include "effect_fixture.h"
#include "four_lane_dot.h"

namespace {

// Feeds the same stereo noise to a model that works one frame at a time and to the effect, once
// per filter kernel set, and demands equal bits. The model carries its write position, its history
// and its 16x buffer from call to call, so it must start fresh and take the frames in order. The
// second test does without the model: it renders each factory program with the scalar kernels and
// holds the vector kernels to that result.
class PlainLinearChain {
public:
    // 4096 floats are 4 blocks of 16 phases of 64 entries; 1024 are the 512 taps stored twice, so
    // that a window starting as late as 16 * 31 = 496 still ends inside the table.
    PlainLinearChain() : up(4096), down(1024) {
        gain = 1.0 / buildUpsampleTable(up.data());
        buildDownsampleTable(down.data());
    }
    void process(const float* in[2], float* out[2]) {
        // The buffers stay put and the tables turn instead. With w = 5, r is 27, so phase p reads
        // from block 3 at offset 24; splitting r this way keeps each start a multiple of four.
        const int r = (32 - w) % 32;
        for (int c = 0; c < 2; ++c) history[c][w] = *in[c];
        // The history must already hold this frame, which is the newest the windows reach; the 16
        // results replace those written 32 frames ago.
        for (int c = 0; c < 2; ++c) {
            for (int p = 0; p < 16; ++p)
                oversampled[c][16 * w + p] = fourLaneDot(history[c].data(), &up[1024 * (r % 4) + 64 * p + 4 * (r / 4)], 32);
        }
        for (int c = 0; c < 2; ++c)
            *out[c] = static_cast<float>(fourLaneDot(oversampled[c].data(), &down[16 * r], 512) * gain);
        // Moves on only after both filters have run, since r and the slots they use belong to the
        // old w.
        w = (w + 1) % 32;
    }

private:
    std::vector<float> up, down;
    double gain;
    std::array<std::array<float, 32>, 2> history{};
    std::array<std::array<float, 512>, 2> oversampled{};
    int w = 0;
};

// Holds the getter rather than its result, so the AVX case can be recognised and skipped before
// the getter is called.
struct KernelChoice {
    const char* name;
    const FilterKernelSet& (*kernels)();
};

class LinearChainReference : public ::testing::TestWithParam<KernelChoice> {};

TEST_P(LinearChainReference, EveryOutputBitMatchesThePlainModel) {
    if (GetParam().kernels == avxFilterKernels && !cpuSupportsAvx()) GTEST_SKIP() << "no AVX";
    std::mt19937 random(99);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    StereoBuffer input(1500);
    for (size_t i = 0; i < input.frames(); ++i) {
        input.left[i] = sample(random);
        // Silence for 40 frames out of 97 outlasts the 32-frame history, so the right channel's
        // history empties completely while the left still carries noise.
        input.right[i] = i % 97 < 40 ? 0.0f : sample(random);
    }

    PlainLinearChain model;
    StereoBuffer expected(input.frames());
    for (size_t i = 0; i < input.frames(); ++i) {
        const float* in[2] = {&input.left[i], &input.right[i]};
        float* out[2] = {&expected.left[i], &expected.right[i]};
        model.process(in, out);
    }

    auto effect = makeEffect();
    effect->useFilterKernels(GetParam().kernels());
    effect->setParameter(kParamType, -1.0f);
    // Apart from 64, no size is a multiple of 32, so block edges do not line up with the 32-frame
    // buffers.
    const StereoBuffer actual = renderInBlocks(*effect, input, {1, 5, 64, 3, 31, 200, 2, 513});
    for (size_t i = 0; i < input.frames(); ++i) {
        // Comparing as integers tells 0.0 from -0.0, which == on floats would let pass.
        ASSERT_EQ(std::bit_cast<uint32_t>(actual.left[i]), std::bit_cast<uint32_t>(expected.left[i])) << "frame " << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(actual.right[i]), std::bit_cast<uint32_t>(expected.right[i])) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, LinearChainReference,
                         ::testing::Values(KernelChoice{"scalar", scalarFilterKernels},
                                           KernelChoice{"sse3", sse3FilterKernels},
                                           KernelChoice{"avx", avxFilterKernels}),
                         [](const auto& info) { return info.param.name; });

TEST(InstructionSets, EveryProgramSoundsTheSameOnEachOne) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    StereoBuffer input(3000);
    for (size_t i = 0; i < input.frames(); ++i) {
        input.left[i] = 0.7f * std::sin(0.02f * static_cast<float>(i)) + 0.2f * sample(random);
        input.right[i] = sample(random);
    }
    const auto render = [&input](const FilterKernelSet& kernels, VstInt32 program) {
        auto effect = makeEffect();
        effect->useFilterKernels(kernels);
        effect->setProgram(program);
        return renderInBlocks(*effect, input, {512});
    };
    for (VstInt32 program = 0; program < kNumPrograms; ++program) {
        const StereoBuffer expected = render(scalarFilterKernels(), program);
        for (const KernelChoice& vector : {KernelChoice{"sse3", sse3FilterKernels}, KernelChoice{"avx", avxFilterKernels}}) {
            if (vector.kernels == avxFilterKernels && !cpuSupportsAvx()) continue;
            const StereoBuffer actual = render(vector.kernels(), program);
            EXPECT_EQ(std::memcmp(actual.left.data(), expected.left.data(), input.frames() * sizeof(float)), 0)
                << vector.name << " against scalar, program " << program;
            EXPECT_EQ(std::memcmp(actual.right.data(), expected.right.data(), input.frames() * sizeof(float)), 0)
                << vector.name << " against scalar, program " << program;
        }
    }
}

}  // namespace
