/*
 * Has the plug-in write a text into an oversized, pre-filled buffer, then works out from the
 * remaining fill what was written. probeText only gathers the facts; judgeText holds them against
 * a rule and records the finding.
 */
#include "host/validate/rig/text_probe.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Far beyond any sane text, so that even a badly overlong one lands inside.
constexpr std::size_t kProbeBufferSize = 4096;
// Not a terminator and not a printable character.
constexpr char kUnwritten = static_cast<char>(0xA5);

}  // namespace

ProbedText probeText(const Vst2Instance& instance, VstInt32 opcode, VstInt32 index, VstIntPtr value) {
    std::vector<char> buffer(kProbeBufferSize, kUnwritten);
    ProbedText probed;
    probed.answer = instance.dispatch(opcode, index, value, buffer.data());
    const auto terminator = std::find(buffer.begin(), buffer.end(), '\0');
    probed.terminated = terminator != buffer.end();
    // An empty text still counts as written, because its terminator replaced the first fill byte.
    probed.written = probed.terminated || buffer.front() != kUnwritten;
    if (probed.terminated) {
        probed.text.assign(buffer.begin(), terminator);
    } else if (probed.written) {
        // Searches backwards for the last byte that is not fill; base() then points just past it,
        // so that byte is included in the text.
        const auto lastWritten = std::find_if(buffer.rbegin(), buffer.rend(), [](char c) { return c != kUnwritten; });
        probed.text.assign(buffer.begin(), lastWritten.base());
    }
    return probed;
}

bool judgeText(Findings& findings, const ProbedText& probed, const TextRule& rule, const std::string& what) {
    // An untouched buffer is no fault here; a caller that requires a text has to look at `written`
    // itself.
    if (!probed.written) return true;
    if (!probed.terminated) {
        findings.fail(what + " " + quotedText(probed.text) + " has no terminator within " +
                      std::to_string(kProbeBufferSize) + " bytes");
        return false;
    }
    // The size leaves out the terminator, which is why the exact-buffer rules are one below their
    // buffer sizes.
    if (probed.text.size() > rule.maxCharacters) {
        const std::string text = what + " " + quotedText(probed.text) + " has " + std::to_string(probed.text.size()) +
                                 " characters; " + (rule.hostBufferIsExact ? "hosts' buffers hold " : "hosts show ") +
                                 std::to_string(rule.maxCharacters);
        if (rule.hostBufferIsExact) {
            findings.fail(text);
        } else {
            findings.warn(text);
        }
        return false;
    }
    return true;
}
