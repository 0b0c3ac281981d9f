// The per-frame budget of Tube and Water: each stage of the render loop timed
// alone, per pow and sin set, on the batches of the loud effect case (the same
// program, controls and signal, after the same lead-in), and the floors of the
// arithmetic that the modes fix. A stage that rewrites its own input (Tube's
// recurrences rewrite the samples, Water's second sine pushes the phases) gets that
// input back from a copy before each call; "copy" times the copy alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_names.h"
#include "core/effect_core.h"
#include "dsp/pow_sin.h"
#include "dsp/render_stages.h"
#include "dsp/sample_bits.h"

namespace {

constexpr int kBlock = 512;
constexpr int kBatches = kBlock / kRenderBatch;  // one block's batches, cycled through
constexpr int kBatchSamples = kRenderBatch * kFrameSamples;

struct Mode {
    const char* name;
    float type;
};
constexpr Mode kStagedModes[] = {{"Tube", 0.25f}, {"Water", 0.75f}};

enum class Stage { smoothUpsample, vectorMaths, recurrences, decimation, copy };

/// An engine in the loud effect case's state, and the 64 batches of one loud block
/// caught at their vector maths and at their recurrences.
struct StagedCase {
    EffectCore core;
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
    std::unique_ptr<FrameBatch[]> batches{new FrameBatch[kBatches]};
    std::vector<float> samples = std::vector<float>(kBatches * kBatchSamples);   // before the recurrences
    std::vector<double> phases = std::vector<double>(kBatches * kBatchSamples);  // before Water's sines

    explicit StagedCase(float type) {
        for (int i = 0; i < kBlock; ++i) {
            left[i] = 0.9f * std::sin(0.061f * static_cast<float>(i)) + 0.05f * std::sin(0.9f * static_cast<float>(i));
            right[i] = 0.7f * std::sin(0.023f * static_cast<float>(i) + 1.0f);
        }
        core.setSampleRate(48000.0f);
        core.selectProgram(1);
        core.setParameter(kParamType, type);
        core.setParameter(kParamEdge, 0.3f);
        core.setParameter(kParamBias, 0.4f);
        core.clear();
        std::vector<float> outLeft(kBlock), outRight(kBlock);
        for (int i = 0; i < 100; ++i) core.render(left.data(), right.data(), outLeft.data(), outRight.data(), kBlock);

        OversamplingEngine& e = core.engineForStages();
        for (int k = 0; k < kBatches; ++k) {
            FrameBatch& b = batches[k];
            const int first = kRenderBatch * k;
            const int32_t firstSlot = e.writeIndex;
            oversampleBatch(e, b, left.data() + first, right.data() + first, kRenderBatch);
            evaluateTubePowers(e, b, kRenderBatch);
            std::memcpy(&samples[kBatchSamples * k], b.samples, sizeof b.samples);
            runRecurrences(e, b, kRenderBatch);
            std::memcpy(&phases[kBatchSamples * k], b.phases, sizeof b.phases);
            finishWaterFrames(b, kRenderBatch);
            decimateBatch(e, b, firstSlot, kRenderBatch, outLeft.data() + first, outRight.data() + first);
            if (e.writeIndex == 0) std::swap(e.oversampledRing[0], e.oversampledRing[1]);
        }
    }
};

void timeStage(benchmark::State& state, const PowSinKernelSet* set, const Mode& mode, Stage stage) {
    pinPowSinKernels(set);
    StagedCase c(mode.type);
    OversamplingEngine& e = c.core.engineForStages();
    const bool tube = std::string(mode.name) == "Tube";
    float outLeft[kRenderBatch], outRight[kRenderBatch];
    int k = 0;
    for (auto _ : state) {
        FrameBatch& b = c.batches[k];
        switch (stage) {
            case Stage::smoothUpsample:
                oversampleBatch(e, b, c.left.data() + kRenderBatch * k, c.right.data() + kRenderBatch * k,
                                kRenderBatch);
                break;
            case Stage::vectorMaths:
                if (tube) {
                    evaluateTubePowers(e, b, kRenderBatch);
                } else {
                    std::memcpy(b.phases, &c.phases[kBatchSamples * k], sizeof b.phases);
                    finishWaterFrames(b, kRenderBatch);
                }
                break;
            case Stage::recurrences:
                if (tube) std::memcpy(b.samples, &c.samples[kBatchSamples * k], sizeof b.samples);
                runRecurrences(e, b, kRenderBatch);
                break;
            case Stage::decimation:
                decimateBatch(e, b, (kRenderBatch * k) % kHistoryFrames, kRenderBatch, outLeft, outRight);
                break;
            case Stage::copy:
                if (tube)
                    std::memcpy(b.samples, &c.samples[kBatchSamples * k], sizeof b.samples);
                else
                    std::memcpy(b.phases, &c.phases[kBatchSamples * k], sizeof b.phases);
                break;
        }
        benchmark::DoNotOptimize(b.samples);
        benchmark::ClobberMemory();
        k = (k + 1) % kBatches;
    }
    pinPowSinKernels(nullptr);
    state.SetItemsProcessed(state.iterations() * kRenderBatch);
    state.counters["frames_per_iteration"] = kRenderBatch;
}

/// The recurrences' floor: the chain that no reordering shortens, one frame of two
/// one-pole stages in series per channel (Tube's gain, Water's period), each step
/// waiting on the one before; the channels run side by side.
void twoPoleChainFloor(benchmark::State& state) {
    std::vector<double> targets(kFrameSamples);
    for (int i = 0; i < kFrameSamples; ++i) targets[i] = 0.5 + 0.01 * i;
    double left1 = 0.0, left2 = 0.0, right1 = 0.0, right2 = 0.0;
    const double coeff = 0.09;
    for (auto _ : state) {
        for (int i = 0; i < kShaperBlockLength; ++i) {
            stepTwoPoles(left1, left2, coeff, targets[i]);
            stepTwoPoles(right1, right2, coeff, targets[kShaperBlockLength + i]);
        }
        benchmark::DoNotOptimize(left2);
        benchmark::DoNotOptimize(right2);
    }
}
BENCHMARK(twoPoleChainFloor)->Name(kTwoPoleFloorName);

int registerStageBenchmarks() {
    const struct {
        const char* name;
        Stage stage;
    } stages[] = {{kStageNames[0], Stage::smoothUpsample},
                  {kStageNames[1], Stage::vectorMaths},
                  {kStageNames[2], Stage::recurrences},
                  {kStageNames[3], Stage::decimation},
                  {kStageNames[4], Stage::copy}};
    for (const PowSinKernelSet* set : benchedPowSinSets()) {
        if (set == &scalarPowSinKernels() || !cpuRunsPowSinKernels(*set)) continue;
        for (const Mode& mode : kStagedModes) {
            for (const auto& s : stages) {
                const std::string name = std::string(kStagePrefix) + set->name + "/" + mode.name + "/" + s.name;
                const Stage stage = s.stage;
                benchmark::RegisterBenchmark(name.c_str(), [set, &mode, stage](benchmark::State& st) {
                    timeStage(st, set, mode, stage);
                });
            }
        }
    }
    return 0;
}

const int registered = registerStageBenchmarks();

}  // namespace
