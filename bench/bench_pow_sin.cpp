// ns per element of the engine's own pow and sin in every instruction set the CPU
// runs, next to the C library's, on the arguments the shapers give them: Tube's
// curve (base 1e-4 to 10, exponent 0.15 to 1) and Water's phases, small and after a
// long silence (beyond 1e8 rad). Items are elements, 32 per call as in a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dsp/pow_sin.h"
#include "bench_names.h"

namespace {

constexpr int kFrameElements = kPowSinElements;
constexpr int kCalls = 64;  // different frames, so the branch predictor sees varied data

struct Arguments {
    std::vector<double> base, exponent, phase, farPhase;
    Arguments() {
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> logBase(std::log(1e-4), std::log(10.0)), unit(0.0, 1.0);
        for (int i = 0; i < kCalls * kFrameElements; ++i) {
            base.push_back(std::exp(logBase(random)));
            exponent.push_back(0.15 + 0.85 * unit(random));
            phase.push_back(30.0 * unit(random));
            farPhase.push_back(1.2e8 + 1e6 * unit(random));
        }
    }
};

const Arguments& arguments() {
    static const Arguments a;
    return a;
}

template <typename Evaluate>
void perElement(benchmark::State& state, Evaluate evaluate) {
    std::vector<double> result(kFrameElements);
    int call = 0;
    for (auto _ : state) {
        evaluate(call * kFrameElements, result.data());
        benchmark::DoNotOptimize(result.data());
        benchmark::ClobberMemory();
        call = (call + 1) % kCalls;
    }
    state.SetItemsProcessed(state.iterations() * kFrameElements);
}

void libraryPow(benchmark::State& state) {
    const Arguments& a = arguments();
    perElement(state, [&a](int first, double* r) {
        for (int i = 0; i < kFrameElements; ++i) r[i] = std::pow(a.base[first + i], a.exponent[first + i]);
    });
}

void librarySin(benchmark::State& state, const std::vector<double>& x) {
    perElement(state, [&x](int first, double* r) {
        for (int i = 0; i < kFrameElements; ++i) r[i] = std::sin(x[first + i]);
    });
}

int registerPowSinBenchmarks() {
    const Arguments& a = arguments();
    benchmark::RegisterBenchmark("pow/library", libraryPow);
    benchmark::RegisterBenchmark("sin/library", [&a](benchmark::State& s) { librarySin(s, a.phase); });
    benchmark::RegisterBenchmark("sin_beyond_1e8/library", [&a](benchmark::State& s) { librarySin(s, a.farPhase); });
    for (const PowSinKernelSet* set : {&scalarPowSinKernels(), &sse2PowSinKernels(), &avx2PowSinKernels(),
                                       &avx512PowSinKernels()}) {
        if (!cpuRunsPowSinKernels(*set)) continue;
        const std::string name = set->name;
        benchmark::RegisterBenchmark(("pow/" + name).c_str(), [set, &a](benchmark::State& s) {
            perElement(s, [set, &a](int first, double* r) {
                set->pow(a.base.data() + first, a.exponent.data() + first, r, kFrameElements);
            });
        });
        benchmark::RegisterBenchmark(("sin/" + name).c_str(), [set, &a](benchmark::State& s) {
            perElement(s, [set, &a](int first, double* r) { set->sin(a.phase.data() + first, r, kFrameElements); });
        });
        benchmark::RegisterBenchmark(("sin_beyond_1e8/" + name).c_str(), [set, &a](benchmark::State& s) {
            perElement(s, [set, &a](int first, double* r) { set->sin(a.farPhase.data() + first, r, kFrameElements); });
        });
    }
    return 0;
}

const int registered = registerPowSinBenchmarks();

}  // namespace
