// Runs every benchmark, then prints the figures that matter as ratios measured in
// this one run (absolute times on shared machines drift too much to compare runs).
// OMBRELUX_POW_SIN_KERNELS=scalar|sse2|avx2|avx512 makes the effect use that
// instruction set's pow and sin instead of the widest the CPU runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "bench_names.h"
#include "dsp/pow_sin.h"

namespace {

constexpr double kFramesPerIteration = 512.0;  // the effect benchmarks' block length
constexpr double kHostRate = 48000.0;
constexpr const char* kGlibcWithoutFma = "glibc.cpu.hwcaps=-AVX2,-FMA,-AVX,-FMA4";

class RatioCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && !medians.count(name))
                nanoseconds[name] = run.GetAdjustedRealTime();  // time unit: ns
        }
        for (const auto& [name, time] : medians) nanoseconds[name] = time;
    }
    std::map<std::string, double> nanoseconds;

private:
    std::map<std::string, double> medians;
};

double perFrame(const std::map<std::string, double>& times, const std::string& name) {
    const auto found = times.find(name);
    if (found == times.end()) return 0.0;
    return name.rfind(kSseFloorName, 0) == 0 ? found->second : found->second / kFramesPerIteration;
}

/// glibc picks its pow and sin by CPU: with FMA here, without it on an SSE2-only
/// machine. Says which ones "library" measured, so that SSE2 is compared fairly.
void printLibraryVariant() {
#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__i386__))
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const bool fmaMasked = tunables != nullptr && std::strstr(tunables, "-FMA") != nullptr;
    if (fmaMasked) {
        std::printf("  library: glibc without FMA (GLIBC_TUNABLES=%s), as an SSE2-only CPU runs it\n", tunables);
    } else if (__builtin_cpu_supports("fma")) {
        std::printf("  library: glibc's FMA variants; an SSE2-only CPU runs slower ones. To compare sse2 with\n"
                    "  those: GLIBC_TUNABLES=%s %s --benchmark_filter='pow/|sin'\n",
                    kGlibcWithoutFma, "build/bench/ombrelux_bench");
    }
#endif
}

void printRatios(const std::map<std::string, double>& times) {
    const double floor = perFrame(times, kSseFloorName);
    const double linear = perFrame(times, std::string(kEffectPrefix) + kLinearChainName);
    if (floor <= 0.0 || linear <= 0.0) return;

    std::printf("\nPer stereo frame, this run (targets in brackets)\n");
    std::printf("  SSE floor (512 multiply-add pairs)  %8.1f ns\n", floor);
    std::printf("  linear chain                        %8.1f ns  = %.2f x floor  [<= 1.25]\n", linear, linear / floor);
    const struct {
        const char* mode;
        double target;
    } modes[] = {{"Standard", 2.0}, {"Tube", 3.0}, {"Frizz", 2.0}, {"Water", 3.5}};
    for (const auto& m : modes) {
        const double effect = perFrame(times, std::string(kEffectPrefix) + m.mode);
        const double silence = perFrame(times, std::string(kSilencePrefix) + m.mode);
        if (effect <= 0.0) continue;
        std::printf("  %-9s %8.1f ns = %.2f x linear [<= %.1f]; silence after loud %.2f x loud [<= 1.1]; "
                    "one instance at 48 kHz %.2f %% of a core\n",
                    m.mode, effect, effect / linear, m.target, silence > 0.0 ? silence / effect : 0.0,
                    effect * kHostRate * 1e-9 * 100.0);
    }
    const double water = perFrame(times, std::string(kEffectPrefix) + "Water");
    const double afterResume = perFrame(times, std::string(kSilenceAfterResumeName));
    if (water > 0.0 && afterResume > 0.0)
        std::printf("  Water, silence 60 s after a resume (phase beyond 1e8 rad): %.2f x loud [<= 1.1]\n",
                    afterResume / water);
}

void printPowSin(const std::map<std::string, double>& times) {
    bool measured = false;
    for (const auto& entry : times)
        measured = measured || entry.first.rfind("pow/", 0) == 0 || entry.first.rfind("sin", 0) == 0;
    if (!measured) return;
    std::printf("\npow and sin, ns per element (effect using %s)\n", activePowSinKernels().name);
    for (const char* function : {"pow", "sin", "sin_beyond_1e8"}) {
        std::printf("  %-15s", function);
        for (const char* set : {"library", "scalar", "sse2", "avx2", "avx512"}) {
            const auto found = times.find(std::string(function) + "/" + set);
            if (found != times.end()) std::printf("  %s %6.2f", set, found->second / static_cast<double>(kPowSinElements));
        }
        std::printf("\n");
    }
    printLibraryVariant();
}

/// The set named by OMBRELUX_POW_SIN_KERNELS, if any; false when it cannot be used.
bool pinRequestedPowSinKernels() {
    const char* requested = std::getenv("OMBRELUX_POW_SIN_KERNELS");
    if (requested == nullptr) return true;
    for (const PowSinKernelSet* set : {&scalarPowSinKernels(), &sse2PowSinKernels(), &avx2PowSinKernels(),
                                       &avx512PowSinKernels()}) {
        if (std::string(requested) != set->name) continue;
        if (!cpuRunsPowSinKernels(*set)) {
            std::fprintf(stderr, "this CPU does not run the %s kernels\n", requested);
            return false;
        }
        pinPowSinKernels(set);
        return true;
    }
    std::fprintf(stderr, "OMBRELUX_POW_SIN_KERNELS: no kernel set named %s\n", requested);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!pinRequestedPowSinKernels()) return 1;
    RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    printRatios(collector.nanoseconds);
    printPowSin(collector.nanoseconds);
    benchmark::Shutdown();
    return 0;
}
