// Runs every benchmark, then prints the figures that matter as ratios measured in
// this one run (absolute times on shared machines drift too much to compare runs).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench_names.h"

namespace {

constexpr double kFramesPerIteration = 512.0;  // the effect benchmarks' block length
constexpr double kHostRate = 48000.0;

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
    } modes[] = {{"Standard", 2.0}, {"Tube", 3.0}, {"Frizz", 2.0}, {"Water", 3.0}};
    for (const auto& m : modes) {
        const double effect = perFrame(times, std::string(kEffectPrefix) + m.mode);
        const double silence = perFrame(times, std::string(kSilencePrefix) + m.mode);
        if (effect <= 0.0) continue;
        std::printf("  %-9s %8.1f ns = %.2f x linear [<= %.0f]; silence after loud %.2f x loud [<= 1.1]; "
                    "one instance at 48 kHz %.2f %% of a core\n",
                    m.mode, effect, effect / linear, m.target, silence > 0.0 ? silence / effect : 0.0,
                    effect * kHostRate * 1e-9 * 100.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    printRatios(collector.nanoseconds);
    benchmark::Shutdown();
    return 0;
}
