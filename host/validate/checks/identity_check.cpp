// Identity: the record's counts and flags agree with each other, every text fits
// its limit and is terminated, and the identity requests answer without crashing.
#include <array>
#include <string>

#include "host/formats/vst2/vst2_instance.h"
#include "host/validate/checks/checks.h"
#include "host/validate/checks/checks_lv2.h"
#include "host/validate/rig/text_probe.h"

namespace {

// The plug-in categories of VST 2.4 run from "unknown" to "generator".
constexpr VstIntPtr kLastCategory = kPlugCategGenerator;

// What hosts commonly ask; any answer of -1, 0 or 1 is an answer.
constexpr std::array kKnownCanDos = {
    "sendVstEvents",
    "sendVstMidiEvent",
    "receiveVstEvents",
    "receiveVstMidiEvent",
    "receiveVstTimeInfo",
    "offline",
    "midiProgramNames",
    "bypass",
    "plugAsChannelInsert",
    "plugAsSend",
    "mixDryWet",
    "noRealTime",
    "multipass",
    "metapass",
    "1in1out",
    "1in2out",
    "2in1out",
    "2in2out",
    "2in4out",
    "4in2out",
    "4in4out",
    "4in8out",
    "8in4out",
    "8in8out",
    "conformsToWindowRules",
    "supportsViewDpiScaling",
};

// Judges the fields of the record alone and calls none of its functions, so it can come before the
// checks that dispatch. No finding ends it early: one run reports every disagreement in the
// record.
void checkRecord(Findings& findings, const AEffect& effect) {
    const struct {
        const char* name;
        VstInt32 value;
    } counts[] = {{"input count", effect.numInputs},
                  {"output count", effect.numOutputs},
                  {"parameter count", effect.numParams},
                  {"program count", effect.numPrograms},
                  {"initial delay", effect.initialDelay}};
    for (const auto& count : counts) {
        // Zero passes for all five; only a negative count is a failure, since hosts size loops and
        // buffers by these.
        if (count.value < 0) findings.fail(std::string(count.name) + " is negative: " + std::to_string(count.value));
    }
    // Tests for exactly 0, so a negative output count, failed above, is not reported a second
    // time.
    if (effect.numOutputs == 0) findings.warn("the plug-in has no outputs");

    // Pointer and flag must agree. A null pointer fails whatever the flag says, and a pointer
    // without the flag fails too; the else keeps it to one finding.
    const bool canReplacing = (effect.flags & effFlagsCanReplacing) != 0;
    if (effect.processReplacing == nullptr) {
        findings.fail("the record has no replacing process call, the only one VST 2.4 hosts use");
    } else if (!canReplacing) {
        findings.fail("the record has a replacing process call but its flags do not declare it");
    }
    // Double precision is optional, so only a flag without its function fails. A function without
    // the flag is not reported, as hosts go by the flag.
    if ((effect.flags & effFlagsCanDoubleReplacing) != 0 && effect.processDoubleReplacing == nullptr) {
        findings.fail("the flags declare double-precision processing but the record has no such call");
    }
    if (effect.setParameter == nullptr || effect.getParameter == nullptr) {
        findings.fail("the record lacks the parameter entries, which hosts call without looking");
    }
    if (effect.uniqueID == 0)
        findings.warn("the unique ID is 0; hosts tell plug-ins and their saved state apart by it");
}

// Asks the plug-in about itself through the dispatcher. Odd answers to the numeric requests and to
// canDo are warnings, while the texts are judged by the length rule passed with each.
void checkIdentityAnswers(Findings& findings, const Vst2Instance& instance, const CheckContext& context) {
    context.step("effect name, vendor and product");
    judgeText(findings, probeText(instance, effGetEffectName), kEffectNameRule, "effect name");
    judgeText(findings, probeText(instance, effGetVendorString), kVendorTextRule, "vendor string");
    judgeText(findings, probeText(instance, effGetProductString), kVendorTextRule, "product string");

    context.step("versions and category");
    // Vendors number their versions as they like, so the answer is dropped; what counts is that
    // the request returns.
    instance.dispatch(effGetVendorVersion);
    const VstIntPtr vstVersion = instance.dispatch(effGetVstVersion);
    // Any other version is reported, older ones included: a plug-in answering 2300, for VST 2.3,
    // gets the warning.
    if (vstVersion != kVstVersion) {
        findings.warn("declares VST version " + std::to_string(vstVersion) + " instead of " +
                      std::to_string(kVstVersion));
    }
    const VstIntPtr category = instance.dispatch(effGetPlugCategory);
    // Both ends belong to the range, so a plug-in that answers 0, the "unknown" category, passes.
    if (category < kPlugCategUnknown || category > kLastCategory) {
        findings.warn("answers an unknown category: " + std::to_string(category));
    }

    for (const char* query : kKnownCanDos) {
        context.step(std::string("canDo ") + query);
        // The dispatcher takes a writable pointer. A fresh copy for each query keeps a plug-in
        // that writes into its argument away from the string literal and from the next query.
        std::string text = query;
        const VstIntPtr answer = instance.dispatch(effCanDo, 0, 0, text.data());
        if (answer < -1 || answer > 1) {
            findings.warn("canDo " + quotedText(query) + " answers " + std::to_string(answer) + ", not -1, 0 or 1");
        }
    }
}

// Probes every text the plug-in offers by index, then the current program's name. With a count of
// zero or less the loop for it does not run.
void checkTexts(Findings& findings, const Vst2Instance& instance, const CheckContext& context) {
    const struct {
        VstInt32 opcode;
        const char* what;
    } parameterTexts[] = {{effGetParamName, "name"}, {effGetParamLabel, "label"}, {effGetParamDisplay, "display text"}};
    context.step("parameter texts");
    for (VstInt32 index = 0; index < instance.numParams(); ++index) {
        // Each parameter is asked for all three texts before the next, so 10 parameters make 30
        // probes.
        for (const auto& kind : parameterTexts) {
            judgeText(findings, probeText(instance, kind.opcode, index), kParameterTextRule,
                      std::string(kind.what) + " of parameter " + std::to_string(index));
        }
    }
    context.step("program names");
    for (VstInt32 index = 0; index < instance.numPrograms(); ++index) {
        // Asking by index reads each name without switching programs, so the current program stays
        // as it was for the last probe.
        const ProbedText name = probeText(instance, effGetProgramNameIndexed, index);
        judgeText(findings, name, kProgramNameRule, "name of program " + std::to_string(index));
    }
    // Asked even when there are no programs, since this request takes no index.
    judgeText(findings, probeText(instance, effGetProgramName), kProgramNameRule, "current program's name");
}

}  // namespace

CheckResult checkIdentity(const CheckContext& context) {
    Findings findings;
    if (!context.reloadFault.empty()) findings.fail(context.reloadFault);
    // The argument is evaluated before result() runs, so what lv2Identity adds to the findings is
    // already there. The VST 2.4 steps below are never reached for LV2.
    if (context.format == PluginFormat::Lv2) return findings.result(lv2Identity(findings, context));
    context.step("opening");
    // The instance must outlive the three checks and the summary, which reads its counts.
    Vst2Instance instance(context.library);
    checkRecord(findings, *instance.effect());
    checkIdentityAnswers(findings, instance, context);
    checkTexts(findings, instance, context);
    return findings.result("record consistent; names, texts of " + counted(instance.numParams(), "parameter") +
                           " and " + counted(instance.numPrograms(), "program name") + " fit and are terminated; " +
                           std::to_string(kKnownCanDos.size()) + " canDo queries answered");
}
