// Runs every benchmark, then prints the figures that matter as ratios measured in
// this one run (absolute times on shared machines drift too much to compare runs).
// The effect cases run once per pow and sin set this CPU runs, each with its set
// pinned; OMBRELUX_POW_SIN_KERNELS=scalar|sse2|avx2|avx512 keeps only that set's
// cases and pins it for the kernel benchmarks too.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_names.h"
#include "dsp/render_loop.h"
#include "dsp/pow_sin.h"

namespace {

constexpr double kFramesPerIteration = 512.0;  // the effect benchmarks' block length
constexpr double kHostRate = 48000.0;
constexpr const char* kGlibcWithoutFma = "glibc.cpu.hwcaps=-AVX2,-FMA,-AVX,-FMA4";

class RatioCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the median stands for the benchmark. CPU time,
        // not wall time: on a shared machine the wall clock also counts the time
        // other processes held the core.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (name.rfind(kInterleavedPrefix, 0) == 0) {
                // Its counters are the cases' medians, in ns per frame.
                if (median || (run.run_type == Run::RT_Iteration && !medians.count(name))) {
                    for (const auto& [caseName, counter] : run.counters) interleaved[caseName] = counter.value;
                    if (median) medians[name] = 0.0;
                }
                continue;
            }
            if (median)
                medians[name] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Iteration && !medians.count(name))
                nanoseconds[name] = run.GetAdjustedCPUTime();  // time unit: ns
        }
        for (const auto& [name, time] : medians)
            if (name.rfind(kInterleavedPrefix, 0) != 0) nanoseconds[name] = time;
    }
    std::map<std::string, double> nanoseconds;
    std::map<std::string, double> interleaved;  // effect cases measured block by block in turn, ns per frame

private:
    std::map<std::string, double> medians;
};

double perFrame(const std::map<std::string, double>& times, const std::string& name) {
    const auto found = times.find(name);
    if (found == times.end()) return 0.0;
    if (name.rfind(kStagePrefix, 0) == 0) return found->second / kRenderBatch;
    if (name == kSseFloorName || name == kTwoPoleFloorName) return found->second;
    return found->second / kFramesPerIteration;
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

/// The machine's load average over the last 1, 5 and 15 minutes, as the kernel
/// reports it; figures taken on a loaded machine are read with it.
std::string loadAverage() {
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    if (file == nullptr) return "unknown";
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read) return "unknown";
    double one = 0.0, five = 0.0, fifteen = 0.0;
    if (std::sscanf(line, "%lf %lf %lf", &one, &five, &fifteen) != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

struct ModeTarget {
    const char* mode;
    double wide;    // times the linear chain, with AVX2 or AVX-512 pow and sin
    double narrow;  // the same, with SSE2 or the scalar twin
};
constexpr ModeTarget kModeTargets[] = {
    {"Standard", 1.6, 1.6}, {"Tube", 3.0, 4.5}, {"Frizz", 1.6, 1.6}, {"Water", 2.5, 4.0}};
constexpr double kSilenceTarget = 1.1;     // times the same mode's loud cost
constexpr double kInstanceTarget = 1.5;    // % of a core, one instance at 48 kHz

/// One column per pow and sin set measured, one row per mode: the medians of this
/// run, each mode against the linear chain measured beside it.
void printRatios(const std::map<std::string, double>& separate, const std::map<std::string, double>& interleaved,
                 const std::string& loadBefore) {
    // The interleaved medians where they were measured: their ratios hold still on a
    // busy machine, where cases measured one after another drift apart.
    std::map<std::string, double> times = separate;
    for (const auto& [name, nsPerFrame] : interleaved) times[name] = nsPerFrame * kFramesPerIteration;
    std::vector<const PowSinKernelSet*> sets;
    for (const PowSinKernelSet* set : benchedPowSinSets())
        if (perFrame(times, std::string(kEffectPrefix) + set->name + "/" + kLinearChainName) > 0.0) sets.push_back(set);
    if (sets.empty()) return;
    const auto at = [&](const char* prefix, const PowSinKernelSet* set, const char* mode) {
        return perFrame(times, std::string(prefix) + set->name + "/" + mode);
    };

    std::printf("\nPer stereo frame, medians of this run, pow and sin pinned per column; targets in brackets\n");
    if (!interleaved.empty()) std::printf("every case's blocks interleaved with those of every other case\n");
    std::printf("load average (1, 5, 15 min): %s before, %s after\n", loadBefore.c_str(), loadAverage().c_str());
    const double floor = perFrame(times, kSseFloorName);
    if (floor > 0.0) std::printf("SSE floor (512 multiply-add pairs): %.1f ns\n", floor);
    std::printf("\n%-36s", "");
    for (const PowSinKernelSet* set : sets) std::printf(" | %-26s", set->name);
    std::printf("\n%-36s", "linear chain");
    for (const PowSinKernelSet* set : sets) std::printf(" | %8.1f ns %15s", at(kEffectPrefix, set, kLinearChainName), "");
    std::printf("\n");
    char label[96];
    char cell[64];
    for (const ModeTarget& m : kModeTargets) {
        const auto row = [&](const char* what, auto value) {
            std::snprintf(label, sizeof label, "%s, %s", m.mode, what);
            std::printf("%-36s", label);
            for (const PowSinKernelSet* set : sets) {
                value(set);
                std::printf(" | %-26s", cell);
            }
            std::printf("\n");
        };
        row("x linear", [&](const PowSinKernelSet* set) {
            const bool wide = std::string(set->name) == "avx2" || std::string(set->name) == "avx512";
            const double linear = at(kEffectPrefix, set, kLinearChainName);
            const double loud = at(kEffectPrefix, set, m.mode);
            std::snprintf(cell, sizeof cell, "%6.1f ns = %4.2f x [<= %.1f]", loud, linear > 0.0 ? loud / linear : 0.0,
                          wide ? m.wide : m.narrow);
        });
        row("silence after loud", [&](const PowSinKernelSet* set) {
            const double loud = at(kEffectPrefix, set, m.mode);
            const double silent = at(kSilencePrefix, set, m.mode);
            std::snprintf(cell, sizeof cell, "%4.2f x loud [<= %.1f]", loud > 0.0 ? silent / loud : 0.0, kSilenceTarget);
        });
        row("silence 60 s after resume", [&](const PowSinKernelSet* set) {
            const double loud = at(kEffectPrefix, set, m.mode);
            const double silent = at(kSilenceAfterResumePrefix, set, m.mode);
            std::snprintf(cell, sizeof cell, "%4.2f x loud [<= %.1f]", loud > 0.0 ? silent / loud : 0.0, kSilenceTarget);
        });
        row("% of a core at 48 kHz", [&](const PowSinKernelSet* set) {
            std::snprintf(cell, sizeof cell, "%4.2f %% [<= %.1f]", at(kEffectPrefix, set, m.mode) * kHostRate * 1e-9 * 100.0,
                          kInstanceTarget);
        });
    }
}

/// Tube's and Water's cost per frame stage by stage, each stage timed alone, beside
/// the whole mode and the floors: the recurrences' chain, and the powers or sines of
/// one frame (32 per frame, at the kernels' own rate per element).
void printStageBudget(const std::map<std::string, double>& times, const std::map<std::string, double>& interleaved) {
    std::vector<const PowSinKernelSet*> sets;
    for (const PowSinKernelSet* set : benchedPowSinSets())
        if (perFrame(times, std::string(kStagePrefix) + set->name + "/Tube/" + kStageNames[0]) > 0.0)
            sets.push_back(set);
    if (sets.empty()) return;
    std::printf("\nPer-frame budget by stage, ns per stereo frame (medians, each stage alone)\n");
    const double chainFloor = perFrame(times, kTwoPoleFloorName);
    if (chainFloor > 0.0)
        std::printf("floor of the recurrences (two one-pole stages, 16 steps, two channels): %.1f ns\n", chainFloor);
    std::printf("%-30s", "");
    for (const PowSinKernelSet* set : sets) std::printf(" | %10s", set->name);
    std::printf("\n");
    for (const char* mode : {"Tube", "Water"}) {
        double sums[4] = {};
        for (const char* stage : kStageNames) {
            std::printf("%-30s", (std::string(mode) + ", " + stage).c_str());
            for (size_t c = 0; c < sets.size(); ++c) {
                const double ns =
                    perFrame(times, std::string(kStagePrefix) + sets[c]->name + "/" + mode + "/" + stage);
                if (std::string(stage) != "copy") sums[c] += ns;
                std::printf(" | %10.1f", ns);
            }
            std::printf("\n");
        }
        std::printf("%-30s", (std::string(mode) + ", stages summed").c_str());
        for (size_t c = 0; c < sets.size(); ++c) std::printf(" | %10.1f", sums[c]);
        std::printf("\n%-30s", (std::string(mode) + ", whole (effect case)").c_str());
        for (const PowSinKernelSet* set : sets) {
            const std::string name = std::string(kEffectPrefix) + set->name + "/" + mode;
            const auto found = interleaved.find(name);
            std::printf(" | %10.1f", found != interleaved.end() ? found->second : perFrame(times, name));
        }
        std::printf("\n");
    }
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

/// Unless the command line says otherwise: five repetitions of every case, run in
/// random order across cases, so that a load that comes and goes on a shared machine
/// falls on every case alike, and only the medians shown.
std::vector<char*> withInterleavedRepetitions(int argc, char** argv) {
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args(argv, argv + argc);
    const auto given = [&](const char* flag) {
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
        return false;
    };
    if (!given("--benchmark_repetitions")) args.push_back(repetitions);
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving);
    if (!given("--benchmark_report_aggregates_only")) args.push_back(aggregatesOnly);
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = withInterleavedRepetitions(argc, argv);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    if (!pinRequestedPowSinKernels()) return 1;
    const std::string loadBefore = loadAverage();
    RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    printRatios(collector.nanoseconds, collector.interleaved, loadBefore);
    printStageBudget(collector.nanoseconds, collector.interleaved);
    printPowSin(collector.nanoseconds);
    benchmark::Shutdown();
    return 0;
}
