// Programs: many changes in a row, names that round-trip through rename, a name
// longer than any host allows, and program numbers outside the table, which must
// change nothing. LV2 presets are the host's to apply, and are checked as such.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/validate/rig/audio_rig.h"
#include "host/validate/checks/checks.h"
#include "host/validate/checks/checks_lv2.h"
#include "host/validate/instance/open_instance.h"
#include "host/validate/rig/text_probe.h"

namespace {

constexpr int kRandomChanges = 999;
// The count starts at 1, so blocks run after changes 16, 32 and so on up to 992: 62 blocks for 999
// changes.
constexpr int kProcessEvery = 16;  // changes between two short blocks of audio
constexpr VstInt32 kShortBlock = 64;
constexpr std::size_t kLongNameLength = 300;

/// What an invalid program change must leave as it was.
struct ProgramState {
    VstIntPtr current = 0;
    // Bits rather than floats, so that a NaN equals itself and 0 differs from -0.
    std::vector<uint32_t> parameterBits;
    std::vector<std::string> names;

    // Compares every field, so a field added here also needs a branch in differenceText, which
    // would otherwise blame a program name.
    bool operator==(const ProgramState&) const = default;
};

ProgramState stateOf(const Vst2Instance& instance) {
    ProgramState state;
    // Kept at the full width of VstIntPtr, not put in a VstInt32 as randomChanges does, so an odd
    // wide number still shows in the comparison.
    state.current = instance.dispatch(effGetProgram);
    for (VstInt32 i = 0; i < instance.numParams(); ++i) {
        state.parameterBits.push_back(std::bit_cast<uint32_t>(instance.parameter(i)));
    }
    for (VstInt32 i = 0; i < instance.numPrograms(); ++i) state.names.push_back(instance.programName(i));
    return state;
}

// Expects two states that compare unequal and hold equally many parameters: it names the first
// difference found, and what is left once program and parameters match must be a name.
std::string differenceText(const ProgramState& before, const ProgramState& after) {
    if (before.current != after.current) {
        return "the current program from " + std::to_string(before.current) + " to " + std::to_string(after.current);
    }
    for (std::size_t i = 0; i < before.parameterBits.size(); ++i) {
        if (before.parameterBits[i] != after.parameterBits[i]) return "parameter " + std::to_string(i);
    }
    return "a program name";
}

// Renames whichever program is current, so callers select one first. The opcode takes a mutable
// pointer, hence the copy: the caller's string stays intact for comparing afterwards.
void setCurrentName(const Vst2Instance& instance, const std::string& name) {
    std::string text = name;
    instance.dispatch(effSetProgramName, 0, 0, text.data());
}

// Needs at least one program, or the range drawn from would be 0 to -1; checkPrograms sees to
// that. The signal is drawn from the same generator before the programs, so reordering the draws
// changes which programs a seed picks.
void randomChanges(Findings& findings, Vst2Plugin& checked, SeededRandom& random) {
    Vst2Instance& instance = checked.instance();
    AudioBuffer input = inputBufferFor(checked, kShortBlock);
    fillTestSignal(input, random);
    AudioBuffer output = outputBufferFor(checked, kShortBlock);
    for (int change = 1; change <= kRandomChanges; ++change) {
        const auto program = static_cast<VstInt32>(random.between(0, instance.numPrograms() - 1));
        instance.setProgram(program);
        const VstInt32 current = instance.currentProgram();
        // Stops at the first mismatch, since a plug-in that ignores changes could otherwise fill
        // the report with hundreds of the same finding.
        if (current != program) {
            findings.fail("after changing to program " + std::to_string(program) + " the current program is " +
                          std::to_string(current));
            return;
        }
        if (change % kProcessEvery == 0) {
            processSpan(checked, input, output, 0, kShortBlock);
            if (auto bad = firstUnusable(output)) {
                findings.fail("unusable output after changing to program " + std::to_string(program) + ", " +
                              describeUnusable(output, *bad));
                return;
            }
        }
    }
}

void namesRoundTrip(Findings& findings, Vst2Instance& instance, const CheckContext& context) {
    for (VstInt32 program = 0; program < instance.numPrograms(); ++program) {
        context.step("names of program " + std::to_string(program));
        // Reading and setting a name without a number act on the current program, so it has to be
        // selected before either.
        instance.setProgram(program);
        const std::string original = probeText(instance, effGetProgramName).text;
        const std::string indexed = instance.programName(program);
        if (original != indexed) {
            findings.fail("program " + std::to_string(program) + " is called " + quotedText(original) +
                          " as the current program but " + quotedText(indexed) + " by its number");
        }
        const std::string renamed = "Renamed " + std::to_string(program);
        setCurrentName(instance, renamed);
        const std::string current = probeText(instance, effGetProgramName).text;
        const std::string byNumber = instance.programName(program);
        // Only a name unchanged both ways counts as a refusal. If program 3 reads "Renamed 3" as
        // the current one but still "Lead" by number, the two disagree and the next branch fails
        // it.
        if (current == original && byNumber == original) {
            // Hosts keep their own names for programs a plug-in will not rename.
            findings.warn("program " + std::to_string(program) + " keeps its name " + quotedText(original) +
                          " when renamed " + quotedText(renamed));
        } else if (current != renamed || byNumber != renamed) {
            findings.fail("program " + std::to_string(program) + " renamed " + quotedText(renamed) + " reads back " +
                          quotedText(current) + " (current) and " + quotedText(byNumber) + " (by number)");
        }
        // The instance is shared with the tests that follow, so each program gets its own name
        // back.
        setCurrentName(instance, original);
    }

    context.step("a name of " + std::to_string(kLongNameLength) + " characters");
    instance.setProgram(0);
    const std::string original = probeText(instance, effGetProgramName).text;
    std::string longName;
    while (longName.size() < kLongNameLength) longName += "Far too long a program name ";
    // The phrase has 28 characters, so eleven copies make 308 and the cut leaves exactly 300.
    longName.resize(kLongNameLength);
    setCurrentName(instance, longName);
    const ProbedText stored = probeText(instance, effGetProgramName);
    // A name cut short is fine as long as it is a prefix: if 24 characters come back, they are
    // compared with the first 24 sent. An empty name matches the empty prefix and gets no warning
    // here.
    if (judgeText(findings, stored, kProgramNameRule, "a program renamed with a long name") &&
        longName.compare(0, stored.text.size(), stored.text) != 0) {
        findings.warn("a long program name reads back as " + quotedText(stored.text) + ", not its beginning");
    }
    setCurrentName(instance, original);
}

// Also runs for a plug-in without programs, where the count, 0, is itself an invalid number.
void invalidIndices(Findings& findings, Vst2Instance& instance, const CheckContext& context) {
    const VstIntPtr count = instance.numPrograms();
    // The count is one past the last program. Where VstIntPtr has 64 bits, the last two show a
    // plug-in that cuts the number to 32: the largest becomes -1, the smallest 0, which may well
    // exist.
    const VstIntPtr invalid[] = {count, -1, std::numeric_limits<VstInt32>::max(), std::numeric_limits<VstIntPtr>::max(),
                                 std::numeric_limits<VstIntPtr>::min()};
    const ProgramState before = stateOf(instance);
    for (VstIntPtr index : invalid) {
        context.step("changing to program " + std::to_string(index));
        instance.dispatch(effSetProgram, 0, index);
        const ProgramState after = stateOf(instance);
        // Every attempt is compared with the one state taken at the start, so the loop ends at the
        // first change; later numbers would be blamed for it too.
        if (!(after == before)) {
            findings.fail("changing to program " + std::to_string(index) + " changes " + differenceText(before, after));
            return;
        }
    }
    const VstInt32 invalidNames[] = {static_cast<VstInt32>(count), -1, std::numeric_limits<VstInt32>::max()};
    for (VstInt32 index : invalidNames) {
        context.step("name of program " + std::to_string(index));
        const ProbedText name = probeText(instance, effGetProgramNameIndexed, index);
        // Either sign is enough, a non-zero answer or text written to the buffer; the message
        // quotes the text when there is some.
        if (name.answer != 0 || name.written) {
            findings.warn("program " + std::to_string(index) + ", which does not exist, is answered with " +
                          (name.written ? "the name " + quotedText(name.text) : "success"));
        }
    }
}

}  // namespace

CheckResult checkPrograms(const CheckContext& context) {
    Findings findings;
    SeededRandom random(context.seed, "programs");
    // LV2 leaves before any VST2 instance is started.
    if (context.format == PluginFormat::Lv2) return findings.result(lv2Presets(findings, context, random));
    const auto checked = startVst2Instance(context);
    Vst2Instance* instance = &checked->instance();
    const VstInt32 count = instance->numPrograms();
    std::string tried;
    if (count > 0) {
        context.step(std::to_string(kRandomChanges) + " random program changes");
        randomChanges(findings, *checked, random);
        namesRoundTrip(findings, *instance, context);
        tried = std::to_string(kRandomChanges) + " random changes among " + counted(count, "program") +
                ", names round-trip, a long name cut to fit; ";
    }
    // Outside the condition on purpose: with no programs, "tried" stays empty and this is the
    // whole result.
    invalidIndices(findings, *instance, context);
    return findings.result(tried + "invalid program numbers change nothing");
}
