// Silence: after loud input, a long stretch of digital silence. Decaying filters
// and envelopes that reach subnormal numbers make the processor slow down just
// when nothing is heard; a plug-in that keeps sounding in silence should be known.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/validate/audio_rig.h"
#include "host/validate/checks.h"
#include "host/validate/cpu_clock.h"
#include "host/validate/program_choice.h"
#include "host/validate/report_text.h"

namespace {

// Has to stay longer than the untimed lead-in, because the difference between them is the number
// of loud blocks the CPU average is divided by.
constexpr double kLoudSeconds = 3.0;
// The first loud second is not timed: caches and start-up work would count.
constexpr double kUntimedSeconds = 1.0;
constexpr double kSilentSeconds = 20.0;
// The level is taken over the last second of silence.
constexpr double kTailSeconds = 1.0;
// Above this the plug-in is still audibly sounding after 20 s of silence.
constexpr double kRingingLimitDb = -77.6;
// A program fails when a silent block costs more than this many times what a loud block costs on
// average.
constexpr double kCpuRatioLimit = 1.5;

// What one program yields: subnormal output samples over the whole silent stretch, the peak of its
// last second, and the CPU cost of a silent block divided by that of a loud one.
struct SilenceFigures {
    long subnormals = 0;
    float tailPeak = 0.0f;
    double cpuRatio = 0.0;
};

// A peak of 0 would give minus infinity, so both users test for it first.
double decibels(float peak) { return 20.0 * std::log10(static_cast<double>(peak)); }

std::string levelText(float peak) { return peak == 0.0f ? "silent" : fixedNumber(decibels(peak), 1) + " dBFS"; }

// Zero is not subnormal, so a truly silent output adds nothing. `frames` must not exceed the
// length of the buffer's channels.
long countSubnormals(const AudioBuffer& buffer, VstInt32 frames) {
    long count = 0;
    for (int c = 0; c < buffer.channels(); ++c) {
        const auto& samples = buffer.channel(c);
        count += std::count_if(samples.begin(), samples.begin() + frames,
                               [](float x) { return std::fpclassify(x) == FP_SUBNORMAL; });
    }
    return count;
}

// A NaN sample leaves the peak as it was, because std::max keeps its first argument when the
// comparison is false.
float peakOf(const AudioBuffer& buffer, VstInt32 frames) {
    float peak = 0.0f;
    for (int c = 0; c < buffer.channels(); ++c) {
        for (VstInt32 i = 0; i < frames; ++i)
            peak = std::max(peak, std::fabs(buffer.channel(c)[static_cast<std::size_t>(i)]));
    }
    return peak;
}

/// One announced block: input from `offset` of `input`, output into `output`.
double timedBlock(PluginInstance& instance, AudioBuffer& input, std::size_t offset, AudioBuffer& output) {
    std::vector<float*> inputs = input.pointersAt(offset);
    std::vector<float*> outputs = output.pointersAt(0);
    // The clock is read after the pointer lists are built, so that their allocation is not charged
    // to the plug-in.
    const double start = threadCpuSeconds();
    instance.processReplacing(inputs.data(), outputs.data(), kAnnouncedBlockSize);
    return threadCpuSeconds() - start;
}

// Rounds down to whole blocks, so a stretch may be slightly shorter than the seconds asked for.
// Every block count comes from here, which keeps loops and divisors in step.
long blocksIn(double seconds) { return static_cast<long>(seconds * kReferenceRate) / kAnnouncedBlockSize; }

// Uses a fresh instance for each program, so no tail or filter state carries over from the one
// before. The loud and silent phases run on that same instance without a break, since the decay
// after loud input is what is being measured.
SilenceFigures measure(const CheckContext& context, const ProgramChoice& program, SeededRandom& random) {
    auto instance = startInstance(context, {kReferenceRate, kAnnouncedBlockSize, program.index});
    const auto block = static_cast<std::size_t>(kAnnouncedBlockSize);
    // The whole loud stretch is generated beforehand, which keeps signal generation out of the
    // loop; the silence needs only one block, used again and again.
    AudioBuffer loud = inputBufferFor(*instance, block * static_cast<std::size_t>(blocksIn(kLoudSeconds)));
    fillTestSignal(loud, random);
    AudioBuffer silence = inputBufferFor(*instance, block);
    AudioBuffer output = outputBufferFor(*instance, block);

    double loudCpu = 0.0;
    for (long b = 0; b < blocksIn(kLoudSeconds); ++b) {
        const double cost = timedBlock(*instance, loud, static_cast<std::size_t>(b) * block, output);
        // Untimed blocks are still processed, only their cost is dropped.
        if (b >= blocksIn(kUntimedSeconds)) loudCpu += cost;
    }
    const long loudTimedBlocks = blocksIn(kLoudSeconds) - blocksIn(kUntimedSeconds);

    SilenceFigures figures;
    double silentCpu = 0.0;
    const long silentBlocks = blocksIn(kSilentSeconds);
    for (long b = 0; b < silentBlocks; ++b) {
        // Again each time: a plug-in that writes into its input would end the silence.
        for (int c = 0; c < silence.channels(); ++c)
            std::fill(silence.channel(c).begin(), silence.channel(c).end(), 0.0f);
        silentCpu += timedBlock(*instance, silence, 0, output);
        figures.subnormals += countSubnormals(output, kAnnouncedBlockSize);
        // True for the last second's worth of blocks only, so a decay that ends earlier does not
        // count as ringing.
        if (b >= silentBlocks - blocksIn(kTailSeconds)) {
            figures.tailPeak = std::max(figures.tailPeak, peakOf(output, kAnnouncedBlockSize));
        }
    }
    const double loudPerBlock = loudCpu / static_cast<double>(loudTimedBlocks);
    const double silentPerBlock = silentCpu / static_cast<double>(silentBlocks);
    // If the clock registered no loud cost, the ratio becomes 0 instead of a division by zero, and
    // the CPU limit cannot be exceeded.
    figures.cpuRatio = loudPerBlock > 0.0 ? silentPerBlock / loudPerBlock : 0.0;
    return figures;
}

}  // namespace

CheckResult checkSilence(const CheckContext& context) {
    Findings findings;
    // One generator serves all programs in turn, so the loud signal of a program depends on how
    // many were measured before it.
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
        findings.note(program.label + ": " + counted(f.subnormals, "subnormal value") + ", " + levelText(f.tailPeak) +
                      " at the end, silent/loud CPU " + fixedNumber(f.cpuRatio, 2));
        subnormals += f.subnormals;
        if (f.subnormals > 0) {
            findings.warn(counted(f.subnormals, "subnormal output value") + " in silence, " + program.label);
        }
        if (f.cpuRatio > kCpuRatioLimit) {
            findings.fail("silence costs " + fixedNumber(f.cpuRatio, 2) + " times the CPU of loud input, " +
                          program.label);
        }
        worstRatio = std::max(worstRatio, f.cpuRatio);
        // With the limit at -77.6 dBFS, a tail peak of 0.001 (-60 dBFS) counts as ringing and one
        // of 0.0001 (-80 dBFS) does not.
        if (f.tailPeak > 0.0f && decibels(f.tailPeak) > kRingingLimitDb) ringing.push_back(program.label);
        // Greater or equal, so that a label is set even when every tail is 0; on a tie the later
        // program is named.
        if (f.tailPeak >= loudestTail) {
            loudestTail = f.tailPeak;
            loudestLabel = program.label;
        }
    }
    const std::string after = " after " + shortNumber(kSilentSeconds) + " s of silence";
    // Ringing gives a single warning for the whole check, while subnormals and CPU cost are
    // reported per program. The shorter wording is for a run with just one program, where a count
    // would say nothing.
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
