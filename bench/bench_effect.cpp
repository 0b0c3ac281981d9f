// The whole effect through processReplacing, as a host drives it: 512-frame blocks
// of a loud stereo signal, per mode, and the same after 20 seconds of silence; and
// Water in silence 60 s after a resume, where its phase has passed 1e8 rad.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_names.h"
#include "effect_fixture.h"

namespace {

constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;

struct ModeSetting {
    const char* name;
    float type;  // Type parameter value
};

// A Type below -0.25 selects no shaper: the linear chain alone.
constexpr ModeSetting kModes[] = {
    {kLinearChainName, -1.0f}, {"Standard", 0.0f}, {"Tube", 0.25f}, {"Frizz", 0.5f}, {"Water", 0.75f},
};

struct LoudSignal {
    std::vector<float> left, right;
    LoudSignal() : left(kBlock), right(kBlock) {
        for (int i = 0; i < kBlock; ++i) {
            left[i] = 0.9f * std::sin(0.061f * static_cast<float>(i)) + 0.05f * std::sin(0.9f * static_cast<float>(i));
            right[i] = 0.7f * std::sin(0.023f * static_cast<float>(i) + 1.0f);
        }
    }
};

std::unique_ptr<Brontel> effectFor(const ModeSetting& mode) {
    auto effect = makeEffect();
    effect->setSampleRate(kRate);
    effect->setProgram(1);
    effect->setParameter(kParamType, mode.type);
    effect->setParameter(kParamEdge, 0.3f);
    effect->setParameter(kParamBias, 0.4f);
    effect->resume();
    return effect;
}

void runBlocks(benchmark::State& state, Brontel& effect, std::vector<float>& left, std::vector<float>& right) {
    std::vector<float> outLeft(kBlock), outRight(kBlock);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    for (auto _ : state) {
        effect.processReplacing(inputs, outputs, kBlock);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["frames_per_iteration"] = kBlock;
}

void loudInput(benchmark::State& state, const ModeSetting& mode) {
    auto effect = effectFor(mode);
    LoudSignal signal;
    runBlocks(state, *effect, signal.left, signal.right);
}

void silenceAfterLoud(benchmark::State& state, const ModeSetting& mode) {
    auto effect = effectFor(mode);
    LoudSignal signal;
    std::vector<float> outLeft(kBlock), outRight(kBlock);
    float* loud[2] = {signal.left.data(), signal.right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    for (int i = 0; i < 100; ++i) effect->processReplacing(loud, outputs, kBlock);
    std::vector<float> silentLeft(kBlock, 0.0f), silentRight(kBlock, 0.0f);
    float* silent[2] = {silentLeft.data(), silentRight.data()};
    for (int i = 0; i < static_cast<int>(20 * kRate) / kBlock; ++i) effect->processReplacing(silent, outputs, kBlock);
    runBlocks(state, *effect, silentLeft, silentRight);
}

void waterSilenceAfterResume(benchmark::State& state) {
    auto effect = effectFor(kModes[4]);
    std::vector<float> silentLeft(kBlock, 0.0f), silentRight(kBlock, 0.0f), outLeft(kBlock), outRight(kBlock);
    float* silent[2] = {silentLeft.data(), silentRight.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    for (int i = 0; i < static_cast<int>(60 * kRate) / kBlock; ++i) effect->processReplacing(silent, outputs, kBlock);
    runBlocks(state, *effect, silentLeft, silentRight);
}

int registerEffectBenchmarks() {
    benchmark::RegisterBenchmark(kSilenceAfterResumeName, waterSilenceAfterResume);
    for (const ModeSetting& mode : kModes) {
        benchmark::RegisterBenchmark((std::string(kEffectPrefix) + mode.name).c_str(),
                                     [&mode](benchmark::State& s) { loudInput(s, mode); });
        benchmark::RegisterBenchmark((std::string(kSilencePrefix) + mode.name).c_str(),
                                     [&mode](benchmark::State& s) { silenceAfterLoud(s, mode); });
    }
    return 0;
}

const int registered = registerEffectBenchmarks();

}  // namespace
