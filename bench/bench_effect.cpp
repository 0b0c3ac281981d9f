// The whole effect through processReplacing, as a host drives it: 512-frame blocks
// of a loud stereo signal per mode, the same mode in silence after 20 s of silence
// that followed loud input, and in silence 60 s after a resume (where Water's phase
// has passed 1e8 rad). Every case runs once per pow and sin instruction set, with
// that set pinned while it runs, so one run of the bench compares the paths.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_names.h"
#include "dsp/pow_sin.h"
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

struct SilentSignal {
    std::vector<float> left = std::vector<float>(kBlock, 0.0f);
    std::vector<float> right = std::vector<float>(kBlock, 0.0f);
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

void renderSeconds(Brontel& effect, std::vector<float>& left, std::vector<float>& right, float seconds) {
    std::vector<float> outLeft(kBlock), outRight(kBlock);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    for (int i = 0; i < static_cast<int>(seconds * kRate) / kBlock; ++i) effect.processReplacing(inputs, outputs, kBlock);
}

enum class Scene { loud, silenceAfterLoud, silenceAfterResume };

const struct {
    const char* prefix;
    Scene scene;
} kScenes[] = {{kEffectPrefix, Scene::loud},
               {kSilencePrefix, Scene::silenceAfterLoud},
               {kSilenceAfterResumePrefix, Scene::silenceAfterResume}};

/// The effect of one case, prepared once: with repetitions interleaved, each case
/// runs many times, and its long lead-in need not be rendered again (more silence
/// only lengthens the silence being measured).
Brontel& preparedEffect(const std::string& name, const ModeSetting& mode, Scene scene) {
    static std::map<std::string, std::unique_ptr<Brontel>> prepared;  // the bench's own thread only
    std::unique_ptr<Brontel>& effect = prepared[name];
    if (effect) return *effect;
    effect = effectFor(mode);
    LoudSignal loud;
    SilentSignal silent;
    if (scene == Scene::silenceAfterLoud) {
        renderSeconds(*effect, loud.left, loud.right, 100.0f * kBlock / kRate);
        renderSeconds(*effect, silent.left, silent.right, 20.0f);
    } else if (scene == Scene::silenceAfterResume) {
        renderSeconds(*effect, silent.left, silent.right, 60.0f);
    }
    return *effect;
}

void runCase(benchmark::State& state, const std::string& name, const PowSinKernelSet* set, const ModeSetting& mode,
             Scene scene) {
    pinPowSinKernels(set);
    Brontel& effect = preparedEffect(name, mode, scene);
    LoudSignal loud;
    SilentSignal silent;
    float* inputs[2] = {loud.left.data(), loud.right.data()};
    if (scene != Scene::loud) inputs[0] = silent.left.data(), inputs[1] = silent.right.data();
    std::vector<float> outLeft(kBlock), outRight(kBlock);
    float* outputs[2] = {outLeft.data(), outRight.data()};
    for (auto _ : state) {
        effect.processReplacing(inputs, outputs, kBlock);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::ClobberMemory();
    }
    pinPowSinKernels(nullptr);
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["frames_per_iteration"] = kBlock;
}

double threadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return 1e9 * static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec);
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

/// Every effect case of every pow and sin set measured, a block of each in turn:
/// each iteration renders one block of every case, with its set pinned, each timed
/// alone on this thread's CPU clock, starting from another case each time. A load
/// that comes and goes on a shared machine then falls on all cases alike, and the
/// ratios between them, across sets too, hold still. Reports each case's median over
/// the iterations, in ns per frame, as a counter named like the case.
void interleavedCases(benchmark::State& state, const std::vector<const PowSinKernelSet*>& sets) {
    LoudSignal loud;
    SilentSignal silent;
    std::vector<float> outLeft(kBlock), outRight(kBlock);
    float* outputs[2] = {outLeft.data(), outRight.data()};
    struct Case {
        std::string name;
        const PowSinKernelSet* set;
        Brontel* effect;
        float* inputs[2];
        std::vector<double> nanoseconds;
    };
    std::vector<Case> cases;
    for (const PowSinKernelSet* set : sets) {
        for (const ModeSetting& mode : kModes) {
            for (const auto& s : kScenes) {
                if (s.scene != Scene::loud && std::string(mode.name) == kLinearChainName) continue;
                const std::string name = std::string(s.prefix) + set->name + "/" + mode.name;
                Brontel& effect = preparedEffect(std::string(kInterleavedPrefix) + name, mode, s.scene);
                Case c{name, set, &effect, {loud.left.data(), loud.right.data()}, {}};
                if (s.scene != Scene::loud) c.inputs[0] = silent.left.data(), c.inputs[1] = silent.right.data();
                cases.push_back(std::move(c));
            }
        }
    }
    size_t first = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < cases.size(); ++k) {
            Case& c = cases[(first + k) % cases.size()];
            pinPowSinKernels(c.set);
            const double start = threadCpuNanoseconds();
            c.effect->processReplacing(c.inputs, outputs, kBlock);
            c.nanoseconds.push_back(threadCpuNanoseconds() - start);
            benchmark::DoNotOptimize(outLeft.data());
            benchmark::ClobberMemory();
        }
        first = (first + 1) % cases.size();
    }
    pinPowSinKernels(nullptr);
    for (const Case& c : cases)
        if (!c.nanoseconds.empty()) state.counters[c.name] = median(c.nanoseconds) / kBlock;
}

int registerEffectBenchmarks() {
    std::vector<const PowSinKernelSet*> interleavedSets;
    const char* requested = std::getenv("OMBRELUX_POW_SIN_KERNELS");
    for (const PowSinKernelSet* set : benchedPowSinSets()) {
        if (!cpuRunsPowSinKernels(*set)) continue;
        if (requested != nullptr && std::string(requested) != set->name) continue;
        if (requested == nullptr && set == &scalarPowSinKernels()) continue;  // no CPU here runs the twin
        interleavedSets.push_back(set);
        for (const ModeSetting& mode : kModes) {
            for (const auto& s : kScenes) {
                if (s.scene != Scene::loud && std::string(mode.name) == kLinearChainName) continue;
                const std::string name = std::string(s.prefix) + set->name + "/" + mode.name;
                const Scene scene = s.scene;
                benchmark::RegisterBenchmark(name.c_str(), [name, set, &mode, scene](benchmark::State& st) {
                    runCase(st, name, set, mode, scene);
                });
            }
        }
    }
    if (!interleavedSets.empty())
        benchmark::RegisterBenchmark((std::string(kInterleavedPrefix) + "all").c_str(),
                                     [interleavedSets](benchmark::State& st) {
                                         interleavedCases(st, interleavedSets);
                                     });
    return 0;
}

const int registered = registerEffectBenchmarks();

}  // namespace
