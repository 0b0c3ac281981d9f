// Silence: after loud input, a long stretch of digital silence. Decaying filters
// and envelopes that reach subnormal numbers make the processor slow down just
// when nothing is heard; a plug-in that keeps sounding in silence should be known.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/validate/rig/audio_rig.h"
#include "host/validate/checks/checks.h"
#include "host/validate/rig/cpu_clock.h"
#include "host/validate/checks/program_choice.h"
#include "host/validate/report/report_text.h"

namespace {

constexpr double kLoudSeconds = 3.0;
constexpr double kSilentSeconds = 20.0;
// The level is taken over the last second of silence.
constexpr double kTailSeconds = 1.0;
// Above this the plug-in is still audibly sounding after 20 s of silence.
constexpr double kRingingLimitDb = -77.6;
constexpr double kCpuRatioLimit = 1.5;
// Costs are compared second by second, so that a stretch of slow silence shows even
// when the rest of the silence is cheap.
constexpr double kCpuWindowSeconds = 1.0;
// A slow second may be the machine's doing (another program, an interrupt storm):
// when one shows, the whole run is repeated with fresh instances, and silence is
// called slow only where all rounds but one agree. Subnormal numbers slow down the
// same seconds every time; the machine's bursts land elsewhere in each round.
constexpr int kRounds = 5;
constexpr int kRoundsThatMayDisagree = 1;

struct SilenceFigures {
    long subnormals = 0;
    float tailPeak = 0.0f;
    /// Silent/loud CPU, second by second.
    std::vector<double> cpuRatios;
    /// The first output sample no host can play, described; empty if none.
    std::string unusable;
};

/// What the rounds agree on about the costliest second of silence.
struct CpuVerdict {
    int rounds = 1;
    int second = 0;  // counted from 1
    /// The median ratio of that second over the rounds.
    double typical = 0.0;
    /// Exceeded in all rounds but the one allowed to disagree.
    double consistent = 0.0;
};

double orderedAt(std::vector<double> values, std::size_t rank) {
    std::sort(values.begin(), values.end());
    return values[std::min(rank, values.size() - 1)];
}

CpuVerdict judgeCpu(const std::vector<std::vector<double>>& rounds) {
    CpuVerdict verdict;
    verdict.rounds = static_cast<int>(rounds.size());
    const std::size_t disagreeing = rounds.size() > 1 ? kRoundsThatMayDisagree : 0;
    for (std::size_t w = 0; w < rounds.front().size(); ++w) {
        std::vector<double> ratios;
        for (const auto& round : rounds) ratios.push_back(round[w]);
        const double typical = orderedAt(ratios, ratios.size() / 2);
        const double consistent = orderedAt(ratios, disagreeing);
        if (consistent > verdict.consistent || (consistent == verdict.consistent && typical > verdict.typical)) {
            verdict = {verdict.rounds, static_cast<int>(w) + 1, typical, consistent};
        }
    }
    return verdict;
}

double decibels(float peak) { return 20.0 * std::log10(static_cast<double>(peak)); }

std::string levelText(float peak) { return peak == 0.0f ? "silent" : fixedNumber(decibels(peak), 1) + " dBFS"; }

long countSubnormals(const AudioBuffer& buffer, int frames) {
    long count = 0;
    for (int c = 0; c < buffer.channels(); ++c) {
        const auto& samples = buffer.channel(c);
        count += std::count_if(samples.begin(), samples.begin() + frames,
                               [](float x) { return std::fpclassify(x) == FP_SUBNORMAL; });
    }
    return count;
}

float peakOf(const AudioBuffer& buffer, int frames) {
    float peak = 0.0f;
    for (int c = 0; c < buffer.channels(); ++c) {
        for (int i = 0; i < frames; ++i)
            peak = std::max(peak, std::fabs(buffer.channel(c)[static_cast<std::size_t>(i)]));
    }
    return peak;
}

/// One announced block: input from `offset` of `input`, output into `output`.
double timedBlock(Plugin& instance, AudioBuffer& input, std::size_t offset, AudioBuffer& output) {
    std::vector<float*> inputs = input.pointersAt(offset);
    std::vector<float*> outputs = output.pointersAt(0);
    const double start = threadCpuSeconds();
    instance.processOnBuffers(inputs.data(), outputs.data(), kAnnouncedBlockSize);
    return threadCpuSeconds() - start;
}

long blocksIn(double seconds) { return static_cast<long>(seconds * kReferenceRate) / kAnnouncedBlockSize; }

double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

/// Block costs of the silent instance and of the loud one, paired in time.
struct CostWindow {
    std::vector<double> silent;
    std::vector<double> loud;

    /// Medians: a block that the system interrupted counts as one block, not as its time.
    double ratio() const {
        const double loudBlock = median(loud);
        return loudBlock > 0.0 ? median(silent) / loudBlock : 0.0;
    }
};

// Silence is timed against a second instance that goes on with loud input, block for
// block at the same moments: whatever else the machine does, and whatever clock speed
// it runs at, touches both alike, and only the silence's own cost remains.
SilenceFigures measure(const CheckContext& context, const ProgramChoice& program, SeededRandom& random) {
    const InstanceSetup setup{kReferenceRate, kAnnouncedBlockSize, program.index};
    auto instance = startInstance(context, setup);
    auto loudTwin = startInstance(context, setup);
    const auto block = static_cast<std::size_t>(kAnnouncedBlockSize);
    const long loudBlocks = blocksIn(kLoudSeconds);
    AudioBuffer loud = inputBufferFor(*instance, block * static_cast<std::size_t>(loudBlocks));
    fillTestSignal(loud, random);
    AudioBuffer silence = inputBufferFor(*instance, block);
    AudioBuffer output = outputBufferFor(*instance, block);
    AudioBuffer twinOutput = outputBufferFor(*loudTwin, block);

    for (long b = 0; b < loudBlocks; ++b) {
        const std::size_t offset = static_cast<std::size_t>(b) * block;
        timedBlock(*instance, loud, offset, output);
        timedBlock(*loudTwin, loud, offset, twinOutput);
    }

    SilenceFigures figures;
    CostWindow window;
    const long silentBlocks = blocksIn(kSilentSeconds);
    const auto windows = static_cast<long>(kSilentSeconds / kCpuWindowSeconds);
    for (long b = 0; b < silentBlocks; ++b) {
        // Again each time: a plug-in that writes into its input would end the silence.
        for (int c = 0; c < silence.channels(); ++c)
            std::fill(silence.channel(c).begin(), silence.channel(c).end(), 0.0f);
        // The loud input starts over where it ends.
        const std::size_t loudOffset = static_cast<std::size_t>(b % loudBlocks) * block;
        // Taking turns at going first leaves neither the caches' favourite.
        if (b % 2 == 0) {
            window.silent.push_back(timedBlock(*instance, silence, 0, output));
            window.loud.push_back(timedBlock(*loudTwin, loud, loudOffset, twinOutput));
        } else {
            window.loud.push_back(timedBlock(*loudTwin, loud, loudOffset, twinOutput));
            window.silent.push_back(timedBlock(*instance, silence, 0, output));
        }
        figures.subnormals += countSubnormals(output, kAnnouncedBlockSize);
        if (const auto bad = firstUnusable(output); bad && figures.unusable.empty()) {
            figures.unusable = "in block " + std::to_string(b + 1) + " of silence, " + describeUnusable(output, *bad);
        }
        if (b >= silentBlocks - blocksIn(kTailSeconds)) {
            figures.tailPeak = std::max(figures.tailPeak, peakOf(output, kAnnouncedBlockSize));
        }
        if ((b + 1) * windows / silentBlocks != b * windows / silentBlocks) {
            figures.cpuRatios.push_back(window.ratio());
            window = CostWindow{};
        }
    }
    return figures;
}

}  // namespace

CheckResult checkSilence(const CheckContext& context) {
    Findings findings;
    SeededRandom random(context.seed, "silence");
    const std::vector<ProgramChoice> programs = programsToTry(context);

    long subnormals = 0;
    double worstRatio = 0.0;
    std::vector<std::string> ringing;
    float loudestTail = 0.0f;
    std::string loudestLabel;
    for (const ProgramChoice& program : programs) {
        context.step("loud then silent, " + program.label);
        const SilenceFigures f = measure(context, program, random);
        std::vector<std::vector<double>> rounds{f.cpuRatios};
        if (*std::max_element(f.cpuRatios.begin(), f.cpuRatios.end()) > kCpuRatioLimit) {
            for (int round = 2; round <= kRounds; ++round) {
                context.step("loud then silent again (round " + std::to_string(round) + " of " +
                             std::to_string(kRounds) + "), " + program.label);
                rounds.push_back(measure(context, program, random).cpuRatios);
            }
        }
        const CpuVerdict cpu = judgeCpu(rounds);
        const std::string cpuText = fixedNumber(cpu.typical, 2) + " in second " + std::to_string(cpu.second) +
                                    (cpu.rounds > 1 ? ", the median of " + std::to_string(cpu.rounds) + " rounds" : "");
        findings.note(program.label + ": " + counted(f.subnormals, "subnormal value") + ", " + levelText(f.tailPeak) +
                      " at the end, silent/loud CPU at most " + cpuText);
        subnormals += f.subnormals;
        if (!f.unusable.empty()) {
            findings.fail("unusable output after loud input, " + program.label + ", " + f.unusable);
        }
        if (f.subnormals > 0) {
            findings.warn(counted(f.subnormals, "subnormal output value") + " in silence, " + program.label);
        }
        if (cpu.consistent > kCpuRatioLimit) {
            findings.fail("silence costs " + fixedNumber(cpu.typical, 2) + " times the CPU of loud input in second " +
                          std::to_string(cpu.second) + " of silence, in " +
                          std::to_string(cpu.rounds - kRoundsThatMayDisagree) + " or more of " +
                          std::to_string(cpu.rounds) + " rounds, " + program.label);
        } else if (cpu.typical > kCpuRatioLimit) {
            findings.warn("silence cost " + fixedNumber(cpu.typical, 2) + " times the CPU of loud input in second " +
                          std::to_string(cpu.second) + " of silence in most of " + std::to_string(cpu.rounds) +
                          " rounds but not all: the machine's timing noise or a cost that comes and goes, " +
                          program.label);
        }
        worstRatio = std::max(worstRatio, cpu.typical);
        if (f.tailPeak > 0.0f && decibels(f.tailPeak) > kRingingLimitDb) ringing.push_back(program.label);
        if (f.tailPeak >= loudestTail) {
            loudestTail = f.tailPeak;
            loudestLabel = program.label;
        }
    }
    const std::string after = " after " + shortNumber(kSilentSeconds) + " s of silence";
    if (ringing.size() == 1 && programs.size() == 1) {
        findings.warn("the output still sounds" + after + ", at " + levelText(loudestTail));
    } else if (!ringing.empty()) {
        findings.warn(std::to_string(ringing.size()) + " of " + programsText(programs) + " still sound" + after +
                      ", loudest " + loudestLabel + " at " + levelText(loudestTail));
    }
    return findings.result(programsText(programs) + ", " + shortNumber(kLoudSeconds) + " s loud then " +
                           shortNumber(kSilentSeconds) + " s silent: " + counted(subnormals, "subnormal value") +
                           ", loudest end " + levelText(loudestTail) + ", silent/loud CPU at most " +
                           fixedNumber(worstRatio, 2));
}
