// Parameters: every value of the range is taken (VST 2.4: read back and shown;
// LV2: run with, the port left alone); automation that changes values at every
// block keeps the output finite; and values a host should never send do not crash
// the plug-in.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/validate/rig/audio_rig.h"
#include "host/validate/checks/checks.h"
#include "host/validate/checks/checks_lv2.h"
#include "host/validate/rig/parameter_values.h"
#include "host/validate/rig/text_probe.h"
#include "host/validate/instance/open_instance.h"

namespace {

constexpr int kSweepSteps = 100;  // 0 to 1 in steps of 0.01
// A read-back value this far outside 0 to 1 is more than rounding.
constexpr float kRangeSlack = 1e-6f;
// Read-backs further than this from the value set count as quantised.
constexpr float kQuantisedBeyond = 1e-4f;
constexpr double kAutomationSeconds = 2.0;
constexpr int kAutomationBlock = 64;
constexpr int kMostChangesPerBlock = 16;
constexpr float kOutOfRangeValues[] = {-1.0f, 2.0f, 1e30f};

std::string parameterLabel(const Vst2Instance& instance, VstInt32 index) {
    return "parameter " + std::to_string(index) + " " + quotedText(instance.parameterName(index));
}

/// Sets 0, 0.01, ... 1 and reads each back; returns whether the read-backs follow
/// the values set (a stepped parameter rounds them, which is its right).
bool sweep(Findings& findings, Vst2Instance& instance, VstInt32 index) {
    const std::string label = parameterLabel(instance, index);
    bool follows = true;
    bool rangeReported = false;
    bool textReported = false;
    for (int step = 0; step <= kSweepSteps; ++step) {
        const float value = static_cast<float>(step) / kSweepSteps;
        instance.setParameter(index, value);
        const float readBack = instance.parameter(index);
        if (!std::isfinite(readBack)) {
            findings.fail(label + " reads back " + shortNumber(readBack) + " after " + shortNumber(value));
            return false;
        }
        if (!rangeReported && (readBack < -kRangeSlack || readBack > 1.0f + kRangeSlack)) {
            findings.warn(label + " reads back " + shortNumber(readBack) + ", outside 0 to 1, after " +
                          shortNumber(value));
            rangeReported = true;
        }
        if (std::fabs(readBack - value) > kQuantisedBeyond) follows = false;
        if (!textReported) {
            const ProbedText display = probeText(instance, effGetParamDisplay, index);
            textReported = !judgeText(findings, display, kParameterTextRule,
                                      "display text of " + label + " at " + shortNumber(value));
        }
    }
    return follows;
}

/// VST 2.4: every parameter swept 0 to 1, read back and shown.
std::string vstSweeps(Findings& findings, Vst2Instance& instance, const CheckContext& context) {
    const VstInt32 count = instance.numParams();
    std::vector<std::string> quantised;
    for (VstInt32 index = 0; index < count; ++index) {
        context.step("sweeping " + parameterLabel(instance, index));
        if (!sweep(findings, instance, index)) quantised.push_back(instance.parameterName(index));
    }
    if (!quantised.empty()) {
        std::string names;
        for (const auto& name : quantised) names += (names.empty() ? "" : ", ") + quotedText(name);
        findings.note("read back in steps: " + names);
    }
    return counted(count, "parameter") + " swept 0 to 1 (read back in range, texts fit)";
}

/// VST 2.4: values a host should never send, each followed by a block, on a fresh
/// instance for each parameter.
std::string vstOutOfRange(Findings& findings, const CheckContext& context, AudioBuffer& input, AudioBuffer& output) {
    const VstInt32 count = startVst2Instance(context)->instance().numParams();
    for (VstInt32 index = 0; index < count; ++index) {
        const auto fresh = startVst2Instance(context);
        Vst2Instance& instance = fresh->instance();
        for (float value : kOutOfRangeValues) {
            context.step(parameterLabel(instance, index) + " set to " + shortNumber(value));
            instance.setParameter(index, value);
            instance.parameter(index);
            const ProbedText display = probeText(instance, effGetParamDisplay, index);
            if (display.written && !display.terminated) {
                findings.fail("display text of " + parameterLabel(instance, index) + " at " + shortNumber(value) +
                              " has no terminator");
            }
            std::vector<float*> inputs = input.pointersAt(0);
            std::vector<float*> outputs = output.pointersAt(0);
            instance.processReplacing(inputs.data(), outputs.data(), kAutomationBlock);
        }
    }
    std::string outOfRange;
    for (float value : kOutOfRangeValues) outOfRange += (outOfRange.empty() ? "" : ", ") + shortNumber(value);
    return outOfRange + " taken without a crash";
}

}  // namespace

CheckResult checkParameters(const CheckContext& context) {
    Findings findings;
    SeededRandom random(context.seed, "parameters");
    auto instance = startInstance(context);
    const int count = instance->parameterCount();
    auto* vst = dynamic_cast<Vst2Plugin*>(instance.get());
    std::string tried = vst != nullptr ? vstSweeps(findings, vst->instance(), context)
                                       : lv2ControlSweep(findings, context, random);

    context.step("random values at every block while processing");
    const auto frames = static_cast<std::size_t>(kAutomationSeconds * kReferenceRate);
    AudioBuffer input = inputBufferFor(*instance, frames);
    fillTestSignal(input, random);
    AudioBuffer output = outputBufferFor(*instance, frames);
    const int changesPerBlock = std::min(count, kMostChangesPerBlock);
    std::vector<ParameterValue> changed;
    for (std::size_t position = 0; position + kAutomationBlock <= frames; position += kAutomationBlock) {
        changed.clear();
        for (int change = 0; change < changesPerBlock; ++change) {
            const auto index = static_cast<int>(count <= kMostChangesPerBlock ? change : random.between(0, count - 1));
            setParameterFraction(*instance, index, random.unit());
            changed.push_back({index, instance->parameter(index)});
        }
        processSpan(*instance, input, output, position, kAutomationBlock);
        // Frames beyond this block are still the zeros the buffer started with.
        if (auto bad = firstUnusable(output, position)) {
            findings.fail("unusable output under random automation at " +
                          std::to_string(static_cast<long>(kReferenceRate)) + " Hz, " + describeUnusable(output, *bad) +
                          ", in the block after setting " + parameterValuesText(*instance, changed));
            break;
        }
    }
    tried += ", " + shortNumber(kAutomationSeconds) + " s of random automation with finite output";
    if (vst != nullptr) tried += ", " + vstOutOfRange(findings, context, input, output);
    return findings.result(tried);
}
