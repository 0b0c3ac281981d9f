// Asks a plug-in for a text the way a careful host does: into a buffer much larger
// than the limit, filled with a pattern that is not a terminator, so that a text
// that is too long or never terminated shows up instead of overwriting memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/formats/vst2/vst2_instance.h"
#include "host/validate/report/check_result.h"
#include "host/validate/report/report_text.h"

struct TextRule {
    std::size_t maxCharacters;
    /// Hosts pass buffers of exactly this size, so a longer text overwrites their
    /// memory; otherwise the limit is a convention that hosts allow room beyond.
    bool hostBufferIsExact;
};

/// Parameter names, labels and display texts: the convention's 8, which hosts
/// read as characters, with room for the terminator and usually much more.
constexpr TextRule kParameterTextRule{kVstMaxParamStrLen, false};
/// The other limits are buffer sizes with the terminator included.
constexpr TextRule kProgramNameRule{kVstMaxProgNameLen - 1, true};
constexpr TextRule kEffectNameRule{kVstMaxEffectNameLen - 1, true};
constexpr TextRule kVendorTextRule{kVstMaxVendorStrLen - 1, true};

struct ProbedText {
    VstIntPtr answer = 0;
    /// Whether the plug-in wrote anything into the buffer.
    bool written = false;
    bool terminated = false;
    /// Up to the terminator, or as much as was written.
    std::string text;
};

ProbedText probeText(const Vst2Instance& instance, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0);

/// Records a FAIL for a text without terminator, and a FAIL or WARN (by the rule)
/// for one that is too long; `what` names the text: "name of parameter 3".
/// Returns whether the text was fine.
bool judgeText(Findings& findings, const ProbedText& probed, const TextRule& rule, const std::string& what);
