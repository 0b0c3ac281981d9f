// LV2 control inputs: each swept over its range while running, then set to what
// a host may still write (the range is a hint, not a promise): below it, above
// it, infinity and NaN. Each value is run with; the port is the host's memory, so
// the plug-in must leave it as written, and its output must be finite again once
// the value is back in range: output that stays broken is a fault, as a NaN kept
// for good in the bad-samples check is. Infinity and NaN come only from a host
// with a fault of its own, so what they break is worth knowing, no more.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/validate/checks/checks_lv2.h"
#include "host/validate/report/report_text.h"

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

std::string controlLabel(const ParameterInfo& control) { return "control " + control.symbol; }

/// An instance of its own with a block of the test signal; made afresh when an odd
/// value has left the plug-in's state broken, so that the next control is judged
/// on its own.
class Runner {
public:
    Runner(const CheckContext& context, SeededRandom& random) : context_(context) {
        renew();
        input_ = inputBufferFor(*instance_, kAnnouncedBlockSize);
        output_ = outputBufferFor(*instance_, kAnnouncedBlockSize);
        fillTestSignal(input_, random);
    }

    Lv2Plugin& instance() { return *instance_; }

    void renew() {
        instance_ = openLv2Instance(context_);
        instance_->activate();
    }

    /// Runs `frames` of the test signal; false when the plug-in changed the port.
    bool run(int parameter, int frames) {
        const uint32_t before = std::bit_cast<uint32_t>(instance_->parameter(parameter));
        AudioBuffer source = input_;
        processSpan(*instance_, source, output_, 0, frames);
        return std::bit_cast<uint32_t>(instance_->parameter(parameter)) == before;
    }

    std::optional<SamplePosition> unusable(int frames) const {
        const auto bad = firstUnusable(output_);
        return bad && bad->frame < static_cast<std::size_t>(frames) ? bad : std::nullopt;
    }
    std::string describe(SamplePosition where) const { return describeUnusable(output_, where); }

private:
    const CheckContext& context_;
    std::unique_ptr<Lv2Plugin> instance_;
    AudioBuffer input_{0, 0};
    AudioBuffer output_{0, 0};
};

/// Returns false after the first finding, so that one control is reported once.
bool sweep(Findings& findings, Runner& runner, int index) {
    Lv2Plugin& instance = runner.instance();
    const ParameterInfo info = instance.parameterInfo(index);
    for (int step = 0; step <= kSweepSteps; ++step) {
        setParameterFraction(instance, index, static_cast<float>(step) / kSweepSteps);
        const float value = instance.parameter(index);
        if (!runner.run(index, kSweepBlock)) {
            findings.fail(controlLabel(info) + " is written by the plug-in: " + shortNumber(value) + " became " +
                          shortNumber(instance.parameter(index)));
            return false;
        }
        if (auto bad = runner.unusable(kSweepBlock)) {
            findings.fail("unusable output with " + controlLabel(info) + " at " + shortNumber(value) + " (range " +
                          shortNumber(info.minimum) + " to " + shortNumber(info.maximum) + "), " +
                          runner.describe(*bad));
            return false;
        }
    }
    return true;
}

/// Returns whether the plug-in's output was left unusable for good.
bool oddValues(Findings& findings, Runner& runner, int index, const CheckContext& context) {
    Lv2Plugin& instance = runner.instance();
    const ParameterInfo port = instance.parameterInfo(index);
    for (const OddValue& odd : kOddValues) {
        const float value = odd.value(port);
        const std::string what = controlLabel(port) + " at " + shortNumber(value) + " (" + odd.name + ")";
        context.step(what);
        instance.setParameter(index, value);
        runner.run(index, kAnnouncedBlockSize);
        const auto during = runner.unusable(kAnnouncedBlockSize);
        instance.setParameter(index, port.defaultValue);
        bool recovered = false;
        for (int block = 0; block < kRecoveryBlocks && !recovered; ++block) {
            runner.run(index, kAnnouncedBlockSize);
            recovered = !runner.unusable(kAnnouncedBlockSize);
        }
        if (!recovered) {
            const std::string text = "after " + what + " the output stays unusable once the default is back";
            if (odd.finite) {
                findings.fail(text);
            } else {
                findings.warn(text);
            }
            return true;
        }
        if (during && odd.finite) {
            findings.warn("unusable output with " + what + " (recovers), " + runner.describe(*during));
        } else if (during) {
            findings.note("unusable output with " + what + " (recovers)");
        }
    }
    return false;
}

}  // namespace

std::string lv2ControlSweep(Findings& findings, const CheckContext& context, SeededRandom& random) {
    Runner runner(context, random);
    const int count = runner.instance().parameterCount();
    for (int index = 0; index < count; ++index) {
        const ParameterInfo port = runner.instance().parameterInfo(index);
        context.step("sweeping " + controlLabel(port));
        bool broken = !sweep(findings, runner, index);
        if (!broken) {
            broken = oddValues(findings, runner, index, context);
        }
        runner.instance().setParameter(index, port.defaultValue);
        if (broken) runner.renew();
    }
    return counted(count, "control input") + " swept over " + std::to_string(kSweepSteps) +
           " steps of their ranges (ports left as written, output finite), then below, above, infinite and NaN "
           "(output finite again once back in range)";
}
