// LV2 control inputs: each swept over its range while running, then set to what
// a host may still write (the range is a hint, not a promise): below it, above
// it, infinity and NaN. Each value is run with; the port is the host's memory, so
// the plug-in must leave it as written, and its output must be finite again once
// the value is back in range: output that stays broken is a fault, as a NaN kept
// for good in the bad-samples check is. Infinity and NaN come only from a host
// with a fault of its own, so what they break, a crash included, is worth knowing,
// no more. After each odd value the default runs until the output has settled,
// and an instance that showed non-finite output is made afresh, so that what one
// value leaves in a delay line is never blamed on the next.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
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
// Output finite for this long in a row counts as recovered: what a delay line kept
// has come out by then, and a NaN kept in a feedback path never lets it happen.
constexpr double kSettledSeconds = 0.1;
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

    std::optional<SamplePosition> unusable(int frames) const {
        const auto bad = firstUnusable(output_);
        return bad && bad->frame < static_cast<std::size_t>(frames) ? bad : std::nullopt;
    }
    std::string describe(SamplePosition where) const { return describeUnusable(output_, where); }

private:
    std::unique_ptr<Lv2Plugin> instance_;
    AudioBuffer input_;
    AudioBuffer output_;
};

/// The instance the tests share while it stays healthy: made afresh after anything
/// that showed non-finite output, which may have left NaN in a delay line or a
/// filter for the next test to meet.
class Bench {
public:
    Bench(const CheckContext& context, const AudioBuffer& input) : context_(context), input_(input) {}

    Runner& runner() {
        if (!runner_ || dirty_) runner_ = std::make_unique<Runner>(context_, input_);
        dirty_ = false;
        return *runner_;
    }
    void soil() { dirty_ = true; }

private:
    const CheckContext& context_;
    const AudioBuffer& input_;
    std::unique_ptr<Runner> runner_;
    bool dirty_ = false;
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
        if (auto bad = runner.unusable(kSweepBlock)) {
            findings.fail("unusable output with " + controlLabel(info) + " at " + shortNumber(value) + " (range " +
                          shortNumber(info.minimum) + " to " + shortNumber(info.maximum) + "), " + rateText() + ", " +
                          runner.describe(*bad));
            return false;
        }
    }
    return true;
}

/// What one odd value did to the instance.
struct OddOutcome {
    std::optional<SamplePosition> during;  // the first unusable sample while it was set
    bool kept = false;                     // still unusable at the end of the recovery
};

/// Sets `value`, runs a block, then runs the default back until the output has been
/// finite for kSettledSeconds in a row (whatever a delay line kept has come out) or
/// kRecoverySeconds have passed.
OddOutcome tryOddValue(Runner& runner, int index, float value) {
    Lv2Plugin& instance = runner.instance();
    const float defaultValue = instance.parameterInfo(index).defaultValue;
    OddOutcome outcome;
    instance.setParameter(index, value);
    runner.run(index, kAnnouncedBlockSize);
    outcome.during = runner.unusable(kAnnouncedBlockSize);
    instance.setParameter(index, defaultValue);
    const auto blocks = static_cast<int>(kRecoverySeconds * kReferenceRate) / kAnnouncedBlockSize;
    const auto settled = static_cast<int>(kSettledSeconds * kReferenceRate) / kAnnouncedBlockSize;
    int finiteInARow = 0;
    for (int block = 0; block < blocks && finiteInARow < settled; ++block) {
        runner.run(index, kAnnouncedBlockSize);
        outcome.kept = runner.unusable(kAnnouncedBlockSize).has_value();
        finiteInARow = outcome.kept ? 0 : finiteInARow + 1;
    }
    return outcome;
}

// Outcomes cross from a child process one a line: "K" kept or "-", then the
// channel and frame of the first non-finite sample while the value was set, if any.
std::string encode(const OddOutcome& outcome) {
    char text[64];
    if (outcome.during) {
        std::snprintf(text, sizeof text, "%c %d %zu\n", outcome.kept ? 'K' : '-', outcome.during->channel,
                      outcome.during->frame);
    } else {
        std::snprintf(text, sizeof text, "%c\n", outcome.kept ? 'K' : '-');
    }
    return text;
}

std::vector<OddOutcome> decode(const std::string& text) {
    std::vector<OddOutcome> outcomes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        OddOutcome outcome;
        outcome.kept = line.starts_with("K");
        int channel = 0;
        std::size_t frame = 0;
        if (std::sscanf(line.c_str() + 1, "%d %zu", &channel, &frame) == 2) outcome.during = SamplePosition{channel, frame};
        outcomes.push_back(outcome);
    }
    return outcomes;
}

std::string oddLabel(const ParameterInfo& port, const OddValue& odd) {
    return controlLabel(port) + " at " + shortNumber(odd.value(port)) + " (" + odd.name + "), " + rateText();
}

/// A control with one odd value for it.
struct OddTrial {
    int index = 0;
    ParameterInfo port;
    const OddValue* odd = nullptr;

    std::string label() const { return oddLabel(port, *odd); }
};

/// Tries each in order on the bench, announcing each as a step.
std::vector<OddOutcome> tryOddValues(Bench& bench, const std::vector<OddTrial>& trials, const StepCallback& step) {
    std::vector<OddOutcome> outcomes;
    for (const OddTrial& trial : trials) {
        step(trial.label());
        outcomes.push_back(tryOddValue(bench.runner(), trial.index, trial.odd->value(trial.port)));
        if (outcomes.back().kept || outcomes.back().during) bench.soil();
    }
    return outcomes;
}

void judgeOutcome(Findings& findings, const std::string& what, bool finite, const OddOutcome& outcome) {
    if (outcome.kept) {
        const std::string text = "after " + what + " the output stays unusable through " +
                                 shortNumber(kRecoverySeconds) + " s of the default value";
        if (finite) {
            findings.fail(text);
        } else {
            findings.warn(text);
        }
    } else if (outcome.during && finite) {
        findings.warn("unusable output with " + what + " (recovers), " + describePosition(*outcome.during));
    } else if (outcome.during) {
        findings.note("unusable output with " + what + " (recovers)");
    }
}

/// Infinity and NaN for every control, in a child process, tried again without the
/// value that crashed it until none does.
void judgeNonFiniteValues(Findings& findings, const CheckContext& context, const AudioBuffer& input,
                          std::vector<OddTrial> pending) {
    while (!pending.empty()) {
        context.step("infinite and NaN control values in a process of their own");
        const ChildOutcome child = runInChild(
            [&](const StepCallback& childStep) {
                Bench bench(context, input);
                std::string text;
                for (const OddOutcome& outcome : tryOddValues(bench, pending, childStep)) text += encode(outcome);
                return text;
            },
            ChildSettings{std::chrono::duration_cast<std::chrono::milliseconds>(kOwnProcessTimeout)});
        if (child.end == ChildOutcome::End::Finished) {
            const std::vector<OddOutcome> outcomes = decode(child.text);
            for (std::size_t i = 0; i < pending.size() && i < outcomes.size(); ++i) {
                judgeOutcome(findings, pending[i].label(), false, outcomes[i]);
            }
            return;
        }
        auto culprit = std::find_if(pending.begin(), pending.end(),
                                    [&](const OddTrial& trial) { return trial.label() == child.lastStep; });
        if (culprit == pending.end()) culprit = pending.begin();  // it died making the instance
        findings.warn("with " + culprit->label() + " the plug-in " +
                      (child.end == ChildOutcome::End::Threw ? "threw " + child.text : child.failure));
        pending.erase(culprit);
    }
}

}  // namespace

std::string lv2ControlSweep(Findings& findings, const CheckContext& context, SeededRandom& random) {
    const auto probe = openLv2Instance(context, {}, Lv2Connection::PortsNow);
    const int count = probe->parameterCount();
    AudioBuffer input = inputBufferFor(*probe, kAnnouncedBlockSize);
    fillTestSignal(input, random);
    Bench bench(context, input);
    const StepCallback step = [&](std::string_view what) { context.step(what); };
    std::vector<OddTrial> nonFinite;
    for (int index = 0; index < count; ++index) {
        const ParameterInfo port = probe->parameterInfo(index);
        context.step("sweeping " + controlLabel(port));
        if (!sweep(findings, bench.runner(), index)) {
            bench.soil();
            continue;
        }
        std::vector<OddTrial> finite;
        for (const OddValue& odd : kOddValues) (odd.finite ? finite : nonFinite).push_back({index, port, &odd});
        const std::vector<OddOutcome> outcomes = tryOddValues(bench, finite, step);
        for (std::size_t i = 0; i < finite.size(); ++i) judgeOutcome(findings, finite[i].label(), true, outcomes[i]);
    }
    judgeNonFiniteValues(findings, context, input, nonFinite);
    return counted(count, "control input") + " swept over " + std::to_string(kSweepSteps) +
           " steps of their ranges (ports left as written, output finite), then below, above, infinite and NaN, "
           "on an instance made afresh after any unusable output (output usable again once back in range)";
}
