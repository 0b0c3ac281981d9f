// LV2 control inputs: each swept over its range while running, then set to what
// a host may still write (the range is a hint, not a promise): below it, above
// it, infinity and NaN. Each value is run with; the port is the host's memory, so
// the plug-in must leave it as written, and its output must be finite again once
// the value is back in range: output that stays broken is a fault, as a NaN kept
// for good in the bad-samples check is. Infinity and NaN come only from a host
// with a fault of its own, so what they break, a crash included, is worth knowing,
// no more. Every control and every odd value starts from a fresh instance, so that
// what one value leaves in a delay line is never blamed on the next.
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/common/child_process.h"
#include "host/validate/checks/checks_lv2.h"
#include "host/validate/report/report_text.h"

namespace {

constexpr int kSweepSteps = 100;
constexpr int kSweepBlock = 32;
// After a value out of range, finite input for this long with the default back
// must bring finite output back, as it must after a NaN on the input.
constexpr double kRecoverySeconds = 1.0;
// Infinity and NaN are tried in a process of their own, so that a crash or a hang
// they cause is graded as what they are; a healthy plug-in needs a fraction of this.
constexpr auto kOwnProcessTimeout = std::chrono::seconds(60);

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

std::string rateText() { return "at " + std::to_string(static_cast<long>(kReferenceRate)) + " Hz"; }

/// A fresh, running instance fed the same block of the test signal on every call.
class Runner {
public:
    Runner(const CheckContext& context, const AudioBuffer& input)
        : instance_(openLv2Instance(context)), input_(input), output_(outputBufferFor(*instance_, input.frames())) {
        instance_->activate();
    }

    Lv2Plugin& instance() { return *instance_; }

    /// Runs `frames` of the test signal; false when the plug-in changed the port.
    bool run(int parameter, int frames) {
        const uint32_t before = std::bit_cast<uint32_t>(instance_->parameter(parameter));
        AudioBuffer source = input_;
        processSpan(*instance_, source, output_, 0, frames);
        return std::bit_cast<uint32_t>(instance_->parameter(parameter)) == before;
    }

    std::optional<SamplePosition> nonFinite(int frames) const {
        const auto bad = firstNonFinite(output_);
        return bad && bad->frame < static_cast<std::size_t>(frames) ? bad : std::nullopt;
    }

private:
    std::unique_ptr<Lv2Plugin> instance_;
    AudioBuffer input_;
    AudioBuffer output_;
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
                          shortNumber(instance.parameter(index)) + ", " + rateText());
            return false;
        }
        if (auto bad = runner.nonFinite(kSweepBlock)) {
            findings.fail("non-finite output with " + controlLabel(info) + " at " + shortNumber(value) + " (range " +
                          shortNumber(info.minimum) + " to " + shortNumber(info.maximum) + "), " + rateText() + ", " +
                          describePosition(*bad));
            return false;
        }
    }
    return true;
}

/// What one odd value did to a fresh instance.
struct OddOutcome {
    std::optional<SamplePosition> during;  // the first non-finite sample while it was set
    bool kept = false;                     // still non-finite at the end of the recovery
};

OddOutcome tryOddValue(const CheckContext& context, const AudioBuffer& input, int index, float value) {
    Runner runner(context, input);
    Lv2Plugin& instance = runner.instance();
    const float defaultValue = instance.parameterInfo(index).defaultValue;
    OddOutcome outcome;
    instance.setParameter(index, value);
    runner.run(index, kAnnouncedBlockSize);
    outcome.during = runner.nonFinite(kAnnouncedBlockSize);
    instance.setParameter(index, defaultValue);
    const auto blocks = static_cast<int>(kRecoverySeconds * kReferenceRate) / kAnnouncedBlockSize;
    for (int block = 0; block < blocks; ++block) {
        runner.run(index, kAnnouncedBlockSize);
        outcome.kept = runner.nonFinite(kAnnouncedBlockSize).has_value();
    }
    return outcome;
}

// An outcome crosses from a child process as one line: "K" kept or "-", then the
// channel and frame of the first non-finite sample while the value was set, if any.
std::string encode(const OddOutcome& outcome) {
    char text[64];
    if (outcome.during) {
        std::snprintf(text, sizeof text, "%c %d %zu", outcome.kept ? 'K' : '-', outcome.during->channel,
                      outcome.during->frame);
    } else {
        std::snprintf(text, sizeof text, "%c", outcome.kept ? 'K' : '-');
    }
    return text;
}

OddOutcome decode(const std::string& text) {
    OddOutcome outcome;
    outcome.kept = text.starts_with("K");
    int channel = 0;
    std::size_t frame = 0;
    if (std::sscanf(text.c_str() + 1, "%d %zu", &channel, &frame) == 2) outcome.during = SamplePosition{channel, frame};
    return outcome;
}

void judgeOddValues(Findings& findings, const CheckContext& context, const AudioBuffer& input, int index,
                    const ParameterInfo& port) {
    for (const OddValue& odd : kOddValues) {
        const float value = odd.value(port);
        const std::string what = controlLabel(port) + " at " + shortNumber(value) + " (" + odd.name + "), " + rateText();
        context.step(what);
        OddOutcome outcome;
        if (odd.finite) {
            outcome = tryOddValue(context, input, index, value);
        } else {
            const ChildOutcome child = runInChild(
                [&](const StepCallback&) { return encode(tryOddValue(context, input, index, value)); },
                ChildSettings{std::chrono::duration_cast<std::chrono::milliseconds>(kOwnProcessTimeout)});
            if (child.end != ChildOutcome::End::Finished) {
                findings.warn("with " + what + " the plug-in " +
                              (child.end == ChildOutcome::End::Threw ? "threw " + child.text : child.failure));
                continue;
            }
            outcome = decode(child.text);
        }
        if (outcome.kept) {
            const std::string text = "after " + what + " the output stays non-finite through " +
                                     shortNumber(kRecoverySeconds) + " s of the default value";
            if (odd.finite) {
                findings.fail(text);
            } else {
                findings.warn(text);
            }
        } else if (outcome.during && odd.finite) {
            findings.warn("non-finite output with " + what + " (recovers), " + describePosition(*outcome.during));
        } else if (outcome.during) {
            findings.note("non-finite output with " + what + " (recovers)");
        }
    }
}

}  // namespace

std::string lv2ControlSweep(Findings& findings, const CheckContext& context, SeededRandom& random) {
    const auto probe = openLv2Instance(context, {}, Lv2Connection::PortsNow);
    const int count = probe->parameterCount();
    AudioBuffer input = inputBufferFor(*probe, kAnnouncedBlockSize);
    fillTestSignal(input, random);
    for (int index = 0; index < count; ++index) {
        const ParameterInfo port = probe->parameterInfo(index);
        context.step("sweeping " + controlLabel(port));
        Runner runner(context, input);
        if (sweep(findings, runner, index)) judgeOddValues(findings, context, input, index, port);
    }
    return counted(count, "control input") + " swept over " + std::to_string(kSweepSteps) +
           " steps of their ranges (ports left as written, output finite), then below, above, infinite and NaN, "
           "each from a fresh instance (output finite again once back in range)";
}
