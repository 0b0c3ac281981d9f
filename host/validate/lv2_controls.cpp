// LV2 control inputs: each swept over its range while running, then set to what
// a host may still write (the range is a hint, not a promise): below it, above
// it, infinity and NaN. Each value is run with; the port is the host's memory, so
// the plug-in must leave it as written, and its output must be finite again once
// the value is back in range.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/validate/lv2_checks.h"
#include "host/validate/report_text.h"

namespace {

constexpr int kSweepSteps = 100;
constexpr int kSweepBlock = 32;
// After a value out of range, finite input for this many announced blocks must
// bring finite output back: a NaN kept in a filter's state stays for good.
constexpr int kRecoveryBlocks = 8;

struct OddValue {
    const char* name;
    float (*value)(const ParameterInfo& info);
    bool finite;
};

const OddValue kOddValues[] = {
    {"below its range", [](const ParameterInfo& i) { return i.minimum - (i.maximum - i.minimum) - 1.0f; }, true},
    {"above its range", [](const ParameterInfo& i) { return i.maximum + (i.maximum - i.minimum) + 1.0f; }, true},
    {"+infinity", [](const ParameterInfo&) { return std::numeric_limits<float>::infinity(); }, false},
    {"-infinity", [](const ParameterInfo&) { return -std::numeric_limits<float>::infinity(); }, false},
    {"NaN", [](const ParameterInfo&) { return std::numeric_limits<float>::quiet_NaN(); }, false},
};

std::string controlLabel(const Lv2PortInfo& port) { return "control " + port.control.symbol; }

struct Runner {
    Lv2CheckedInstance& instance;
    AudioBuffer input;
    AudioBuffer output;

    /// Runs `frames` of the test signal; false when the plug-in changed the port.
    bool run(int parameter, int frames) {
        const uint32_t before = std::bit_cast<uint32_t>(instance.parameter(parameter));
        AudioBuffer source = input;
        processSpan(instance, source, output, 0, frames);
        return std::bit_cast<uint32_t>(instance.parameter(parameter)) == before;
    }
    std::optional<SamplePosition> nonFinite(int frames) const {
        const auto bad = firstNonFinite(output);
        return bad && bad->frame < static_cast<std::size_t>(frames) ? bad : std::nullopt;
    }
};

/// Returns false after the first finding, so that one control is reported once.
bool sweep(Findings& findings, Runner& runner, int index) {
    const Lv2PortInfo& port = runner.instance.control(index);
    const ParameterInfo& info = port.control;
    for (int step = 0; step <= kSweepSteps; ++step) {
        runner.instance.setParameterFraction(index, static_cast<float>(step) / kSweepSteps);
        const float value = runner.instance.parameter(index);
        if (!runner.run(index, kSweepBlock)) {
            findings.fail(controlLabel(port) + " is written by the plug-in: " + shortNumber(value) + " became " +
                          shortNumber(runner.instance.parameter(index)));
            return false;
        }
        if (auto bad = runner.nonFinite(kSweepBlock)) {
            findings.fail("non-finite output with " + controlLabel(port) + " at " + shortNumber(value) + " (range " +
                          shortNumber(info.minimum) + " to " + shortNumber(info.maximum) + "), " +
                          describePosition(*bad));
            return false;
        }
    }
    return true;
}

void oddValues(Findings& findings, Runner& runner, int index) {
    const Lv2PortInfo& port = runner.instance.control(index);
    for (const OddValue& odd : kOddValues) {
        const float value = odd.value(port.control);
        runner.instance.setParameter(index, value);
        runner.run(index, kAnnouncedBlockSize);
        const auto during = runner.nonFinite(kAnnouncedBlockSize);
        runner.instance.setParameter(index, port.control.defaultValue);
        bool recovered = false;
        for (int block = 0; block < kRecoveryBlocks && !recovered; ++block) {
            runner.run(index, kAnnouncedBlockSize);
            recovered = !runner.nonFinite(kAnnouncedBlockSize);
        }
        const std::string what = controlLabel(port) + " " + odd.name + " (" + shortNumber(value) + ")";
        if (!recovered) {
            findings.fail("after " + what + " the output stays non-finite once the default is back");
        } else if (during && odd.finite) {
            findings.fail("non-finite output with " + what + ", " + describePosition(*during));
        } else if (during) {
            findings.note("non-finite output with " + what + " (recovers)");
        }
    }
}

}  // namespace

std::string lv2ControlSweep(Findings& findings, Lv2CheckedInstance& instance, const CheckContext& context,
                            SeededRandom& random) {
    Runner runner{instance, inputBufferFor(instance, kAnnouncedBlockSize),
                  outputBufferFor(instance, kAnnouncedBlockSize)};
    fillTestSignal(runner.input, random);
    const int count = instance.numParams();
    for (int index = 0; index < count; ++index) {
        const Lv2PortInfo& port = instance.control(index);
        context.step("sweeping " + controlLabel(port));
        if (sweep(findings, runner, index)) {
            context.step(controlLabel(port) + " set outside its range");
            oddValues(findings, runner, index);
        }
        instance.setParameter(index, port.control.defaultValue);
    }
    return counted(count, "control input") + " swept over " + std::to_string(kSweepSteps) +
           " steps of their ranges (ports left as written, output finite), then below, above, infinite and NaN "
           "(output finite again once back in range)";
}
