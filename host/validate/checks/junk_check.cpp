// Junk from the host: opcodes no VST 2.4 host sends, canDo questions nobody asks,
// and null where a text is optional; in LV2, extension queries for URIs nobody
// defined. A plug-in must not crash and should answer 0 (or nothing).
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/validate/rig/audio_rig.h"
#include "host/validate/checks/checks.h"
#include "host/validate/instance/open_instance.h"
#include "host/validate/checks/checks_lv2.h"
#include "host/validate/instance/open_instance.h"
#include "host/validate/rig/text_probe.h"

namespace {

constexpr VstInt32 kFirstUnknownOpcode = 80;  // one past the last opcode of VST 2.4
constexpr VstInt32 kLastUnknownOpcode = 200;
constexpr VstInt32 kNegativeOpcodes[] = {-1, -2, -50, -1000, std::numeric_limits<VstInt32>::min()};
// Room for whatever a plug-in might write for an opcode it thinks it knows.
constexpr std::size_t kScratchBytes = 4096;
constexpr std::size_t kLongQueryLength = 4095;
constexpr int kRandomQueries = 32;
constexpr int kLongestRandomQuery = 300;
// canDo answers: 1 yes, -1 no, 0 do not know.
constexpr VstIntPtr kCanDoYes = 1;

std::vector<std::string> junkQueries(SeededRandom& random) {
    std::vector<std::string> queries = {"", std::string(kLongQueryLength, 'x')};
    for (int i = 0; i < kRandomQueries; ++i) {
        std::string query(static_cast<std::size_t>(random.between(1, kLongestRandomQuery)), ' ');
        for (char& c : query) c = static_cast<char>(random.between(1, 255));  // any byte but the terminator
        queries.push_back(query);
    }
    return queries;
}

void unknownOpcodes(Findings& findings, const Vst2Instance& instance, const CheckContext& context) {
    std::vector<VstInt32> opcodes(std::begin(kNegativeOpcodes), std::end(kNegativeOpcodes));
    for (VstInt32 opcode = kFirstUnknownOpcode; opcode <= kLastUnknownOpcode; ++opcode) opcodes.push_back(opcode);
    std::string answered;
    for (VstInt32 opcode : opcodes) {
        context.step("unknown opcode " + std::to_string(opcode));
        std::vector<char> scratch(kScratchBytes, '\0');
        if (instance.dispatch(opcode, 0, 0, scratch.data()) != 0) answered.append(" ").append(std::to_string(opcode));
    }
    if (!answered.empty()) findings.warn("answers unknown opcodes with something other than 0:" + answered);
}

void junkCanDo(Findings& findings, const Vst2Instance& instance, const CheckContext& context, SeededRandom& random) {
    int yes = 0;
    std::string example;
    for (std::string query : junkQueries(random)) {
        context.step("canDo " + quotedText(query));
        if (instance.dispatch(effCanDo, 0, 0, query.data()) == kCanDoYes) {
            if (yes++ == 0) example = quotedText(query);
        }
    }
    if (yes > 0) findings.warn("says yes to " + std::to_string(yes) + " junk canDo queries, e.g. " + example);
}

void nullTexts(const Vst2Instance& instance, const CheckContext& context) {
    // A null text asks whether the plug-in can convert texts at all.
    for (VstInt32 index = 0; index < instance.numParams(); ++index) {
        context.step("string2Parameter of parameter " + std::to_string(index) + " with a null text");
        instance.dispatch(effString2Parameter, index, 0, nullptr);
    }
    context.step("vendorSpecific with null");
    instance.dispatch(effVendorSpecific, 0, 0, nullptr);
}

}  // namespace

CheckResult checkJunk(const CheckContext& context) {
    Findings findings;
    SeededRandom random(context.seed, "junk");
    auto instance = startInstance(context);
    std::string tried;
    if (auto* vst = dynamic_cast<Vst2Plugin*>(instance.get())) {
        unknownOpcodes(findings, vst->instance(), context);
        junkCanDo(findings, vst->instance(), context, random);
        nullTexts(vst->instance(), context);
        tried = "opcodes " + std::to_string(kFirstUnknownOpcode) + " to " + std::to_string(kLastUnknownOpcode) +
                " and negative ones answered 0; empty, long and " + std::to_string(kRandomQueries) +
                " random canDo queries not answered yes; null texts taken";
    } else {
        tried = lv2JunkQueries(findings, dynamic_cast<Lv2Plugin&>(*instance), context, junkQueries(random));
    }

    context.step("processing after the junk");
    AudioBuffer input = inputBufferFor(*instance, kAnnouncedBlockSize);
    fillTestSignal(input, random);
    const AudioBuffer output = render(*instance, input, {kAnnouncedBlockSize});
    if (auto bad = firstUnusable(output)) {
        findings.fail("unusable output after the junk, " + describeUnusable(output, *bad));
    }

    return findings.result(tried + "; processing still works");
}
