// A render has the chosen program and settings in effect from its first sample:
// the plug-in's glides towards them are over before the input starts, and without
// --program the program `info` shows as current is the one rendered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio_fixture.h"
#include "dsp/render_loop.h"
#include "effect_fixture.h"
#include "host_runner.h"
#include "scratch_folder.h"

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = 8000;
constexpr VstInt32 kBlock = 512;
constexpr VstInt32 kDelay = 32;
constexpr VstInt32 kParamType = 0;
constexpr VstInt32 kParamMaster = 4;
constexpr float kTypeTube = 0.25f;
// Master at 0 is -140 dB; anything left of the previous level would be far above.
constexpr float kSilent = 1e-6f;
// The effect's smoothers keep their stages as floats, so a glide ends a few float
// steps short of its target instead of on it; the difference that leaves is tiny.
constexpr float kSettledTolerance = 1e-5f;

Audio renderWithHost(const ScratchFolder& folder, const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"render", "in.wav", "out.wav", "--float"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const HostRun run = runHost(arguments, folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return readAudio(folder / "out.wav");
}

TEST(SettledStart, MasterAtZeroIsSilentFromTheFirstSample) {
    ScratchFolder folder;
    writeAudio(folder / "in.wav", testSignal(2, kRate, kFrames));
    const Audio written = renderWithHost(folder, {"--set", "Master=0"});
    ASSERT_EQ(written.frames(), kFrames);
    for (std::size_t i = 0; i < written.samples.size(); ++i) {
        ASSERT_LT(std::abs(written.samples[i]), kSilent) << "frame " << i / 2;
    }
}

TEST(SettledStart, WithoutAProgramTheCurrentOneIsRendered) {
    ScratchFolder folder;
    writeAudio(folder / "in.wav", testSignal(2, kRate, kFrames));
    const Audio unnamed = renderWithHost(folder, {});
    const Audio first = renderWithHost(folder, {"--program", "0"});
    EXPECT_EQ(unnamed.samples, first.samples);
}

TEST(SettledStart, EqualsTheEffectStartedWithItsSmoothingSettled) {
    ScratchFolder folder;
    const Audio input = testSignal(2, kRate, kFrames);
    writeAudio(folder / "in.wav", input);
    const Audio written = renderWithHost(folder, {"-p", "3", "--set", "Type=Tube", "--set", "Master=0.7"});
    ASSERT_EQ(written.frames(), kFrames);

    // The reference: the effect in this process, its glides put at their targets
    // before the first sample.
    auto effect = makeEffect();
    effect->setSampleRate(kRate);
    effect->setBlockSize(kBlock);
    effect->setProgram(3);
    effect->setParameter(kParamType, kTypeTube);
    effect->setParameter(kParamMaster, 0.7f);
    settleSmoothers(const_cast<OversamplingEngine&>(effect->engineState()));
    effect->resume();
    StereoBuffer source(kFrames + kDelay);
    for (int64_t frame = 0; frame < kFrames; ++frame) {
        source.left[frame] = input.samples[2 * frame];
        source.right[frame] = input.samples[2 * frame + 1];
    }
    const StereoBuffer reference = renderInBlocks(*effect, source, {kBlock});

    float largest = 0.0f;
    for (int64_t frame = 0; frame < kFrames; ++frame) {
        largest = std::max({largest, std::abs(written.samples[2 * frame] - reference.left[frame + kDelay]),
                            std::abs(written.samples[2 * frame + 1] - reference.right[frame + kDelay])});
    }
    EXPECT_LT(largest, kSettledTolerance);
}

}  // namespace
