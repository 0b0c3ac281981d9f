// LV2 presets, applied the way hosts apply them: each port value written by
// symbol, the plug-in not told. Each preset must name only ports the plug-in has,
// with values in their ranges; after running, the ports must still hold what the
// preset wrote, and the output must be finite, also after many changes in a row.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "host/formats/plugin_load_error.h"
#include "host/validate/checks/checks_lv2.h"
#include "host/validate/report/report_text.h"

namespace {

constexpr int kRandomChanges = 99;
constexpr int kProcessEvery = 4;
constexpr int kShortBlock = 64;

std::vector<uint32_t> valueBits(const Plugin& instance) {
    std::vector<uint32_t> bits;
    for (int i = 0; i < instance.parameterCount(); ++i) bits.push_back(std::bit_cast<uint32_t>(instance.parameter(i)));
    return bits;
}

/// Applies one preset and judges what it wrote; false when it could not be applied.
bool applyAndJudge(Findings& findings, Lv2Plugin& instance, int index, AudioBuffer& input,
                   AudioBuffer& output) {
    const std::string label = "preset " + quotedText(instance.programName(index));
    try {
        instance.selectProgram(index);
    } catch (const PluginLoadError& error) {
        findings.fail(error.what());  // names the preset and why
        return false;
    }
    // Unknown ports and values outside their ranges, as the host mended them.
    for (const std::string& warning : instance.programWarnings()) findings.warn(warning);
    const std::vector<uint32_t> written = valueBits(instance);
    AudioBuffer source = input;
    processSpan(instance, source, output, 0, kShortBlock);
    if (valueBits(instance) != written) {
        findings.fail("after " + label + " the plug-in changed its own control inputs while running");
    }
    if (auto bad = firstUnusable(output)) {
        findings.fail("unusable output after " + label + ", " + describeUnusable(output, *bad));
    }
    return true;
}

}  // namespace

std::string lv2Presets(Findings& findings, const CheckContext& context, SeededRandom& random) {
    const std::string noMeaning =
        "no LV2 meaning: program numbers and names (hosts apply presets by writing ports, the plug-in is not told)";
    auto instance = startInstance(context);
    auto& lv2 = dynamic_cast<Lv2Plugin&>(*instance);
    const int count = lv2.programCount();
    if (count == 0) return "no presets; " + noMeaning;
    AudioBuffer input = inputBufferFor(lv2, kShortBlock);
    fillTestSignal(input, random);
    AudioBuffer output = outputBufferFor(lv2, kShortBlock);
    for (int index = 0; index < count; ++index) {
        context.step("applying preset " + quotedText(lv2.programName(index)));
        applyAndJudge(findings, lv2, index, input, output);
    }
    if (findings.failed()) return counted(count, "preset") + " applied";
    context.step(std::to_string(kRandomChanges) + " random preset changes");
    for (int change = 1; change <= kRandomChanges; ++change) {
        lv2.selectProgram(static_cast<int>(random.between(0, count - 1)));
        if (change % kProcessEvery != 0) continue;
        AudioBuffer source = input;
        processSpan(lv2, source, output, 0, kShortBlock);
        if (auto bad = firstUnusable(output)) {
            findings.fail("unusable output after random preset changes, " + describeUnusable(output, *bad));
            break;
        }
    }
    return counted(count, "preset") + " applied (ports known, in range, left as written, output finite), " +
           std::to_string(kRandomChanges) + " random changes; " + noMeaning;
}
