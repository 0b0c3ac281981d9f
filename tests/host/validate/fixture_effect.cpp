// A small VST 2.4 effect written straight on the effect record: a stereo delay of
// kDelay frames with a gain, in three programs. Built once as it is and once per
// fault, each FAULT_* definition adding one fault that one check (of `validate`,
// or of the host's own defences) exists to find.
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vst/aeffect.h"

namespace {

constexpr VstInt32 kChannels = 2;
constexpr VstInt32 kDelay = 4;
constexpr VstInt32 kPrograms = 3;
constexpr VstInt32 kParams = 1;
#ifdef FAULT_EXTRA_DELAY
constexpr VstInt32 kLineLength = kDelay + FAULT_EXTRA_DELAY;
#else
constexpr VstInt32 kLineLength = kDelay;
#endif
#ifdef FAULT_LATE_DELAY
constexpr VstInt32 kBlocksBeforeDelayKnown = 2;
#endif
#ifdef FAULT_OUTPUTS_NAN
constexpr VstInt32 kNonFiniteSpacing = 100;  // every 100th sample NaN or infinite
#endif
#ifdef FAULT_DENORMALS
// Enough decaying stages that their cost, not the call's, is what the clock sees.
constexpr int kDecayStages = 32;
#endif

#ifdef FAULT_LONG_PARAMETER_NAME
constexpr const char* kParamName = "Loudness!";  // one character over the 8 hosts show
#elif defined(FAULT_WRITES_LONG_TEXTS)
const std::string kLongText(520, 'W');  // beyond every buffer size the convention names
const char* const kParamName = kLongText.c_str();
#else
constexpr const char* kParamName = "Gain";
#endif

struct Fixture {
    AEffect record{};
    audioMasterCallback host = nullptr;
    VstInt32 blocksSinceResume = 0;
    float gain = 0.5f;
    VstIntPtr program = 0;
    char programNames[kPrograms][kVstMaxProgNameLen] = {};
    float line[kChannels][kLineLength] = {};
    VstInt32 position = 0;
    VstInt32 blockSize = 512;
#ifdef FAULT_LATCHES_NAN
    float smoothed[kChannels] = {};
#endif
#ifdef FAULT_DENORMALS
    float decay[kChannels][kDecayStages] = {};
#endif
};

Fixture& fixtureOf(AEffect* effect) { return *static_cast<Fixture*>(effect->object); }

void copyText(void* destination, [[maybe_unused]] const std::string& text) {
#ifdef FAULT_WRITES_LONG_TEXTS
    const std::string written = kLongText;
#else
    const std::string& written = text;
#endif
    std::memcpy(destination, written.c_str(), written.size() + 1);
}

VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float) {
    Fixture& f = fixtureOf(effect);
    if (opcode == effMainsChanged) {
        f.blocksSinceResume = 0;
#ifdef FAULT_LATE_DELAY
        // Knows its delay only once audio runs, as look-ahead plug-ins often do.
        if (value != 0) f.record.initialDelay = 0;
#endif
    }
    switch (opcode) {
        case effClose:
            delete &f;
            return 1;
        case effSetProgram:
#ifndef FAULT_UNCHECKED_PROGRAM
            if (value < 0 || value >= kPrograms) return 0;
#endif
            f.program = value;
            return 0;
        case effGetProgram:
            return f.program;
        case effSetProgramName:
            std::strncpy(f.programNames[f.program], static_cast<const char*>(ptr), kVstMaxProgNameLen - 1);
            return 0;
        case effGetProgramName:
            copyText(ptr, f.programNames[f.program]);
            return 0;
        case effGetProgramNameIndexed:
            if (index < 0 || index >= kPrograms) return 0;
#ifdef FAULT_LONG_PROGRAM_NAME
            copyText(ptr, std::string(f.programNames[index]) + " with far too long a name");
#else
            copyText(ptr, f.programNames[index]);
#endif
            return 1;
        case effGetParamName:
            if (index == 0) copyText(ptr, kParamName);
            return 0;
        case effGetParamLabel:
#ifdef FAULT_UNTERMINATED_LABEL
            if (index == 0) std::memcpy(ptr, "dBdBdBdB", 8);
#else
            if (index == 0) copyText(ptr, "x");
#endif
            return 0;
        case effGetParamDisplay:
#ifdef FAULT_CRASHES_DESCRIBING
            std::raise(SIGSEGV);
#endif
            if (index == 0) copyText(ptr, std::to_string(static_cast<int>(f.gain * 100.0f)));
            return 0;
        case effSetBlockSize:
            f.blockSize = static_cast<VstInt32>(value);
            return 0;
        case effString2Parameter:
#ifdef FAULT_NULL_TEXT
            return std::strlen(static_cast<const char*>(ptr)) > 0 ? 1 : 0;
#else
            return 0;
#endif
        case effGetVstVersion:
            return kVstVersion;
        case effGetEffectName:
            copyText(ptr, "Fixture");
            return 1;
        default:
#ifdef FAULT_ANSWERS_JUNK
            return 1;
#else
            return 0;
#endif
    }
}

void setParameter(AEffect* effect, VstInt32 index, float value) {
    if (index == 0) fixtureOf(effect).gain = value;
}

float getParameter(AEffect* effect, VstInt32 index) { return index == 0 ? fixtureOf(effect).gain : 0.0f; }

void processReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames) {
    Fixture& f = fixtureOf(effect);
    ++f.blocksSinceResume;
#ifdef FAULT_CRASHES_IN_PROCESS
    std::raise(SIGSEGV);
#endif
#ifdef FAULT_LATE_DELAY
    if (f.blocksSinceResume == kBlocksBeforeDelayKnown) {
        f.record.initialDelay = kDelay;
        if (f.host != nullptr) f.host(effect, audioMasterIOChanged, 0, 0, nullptr, 0.0f);
    }
#endif
#ifdef FAULT_WRITES_ON_EMPTY
    if (frames <= 0) outputs[0][0] = 0.0f;
#endif
#ifdef FAULT_CRASHES_ON_LONG_BLOCK
    if (frames > f.blockSize) std::raise(SIGSEGV);
#endif
#ifdef FAULT_HANGS
    if (frames == 7) {
        for (;;) pause();
    }
#endif
#ifdef FAULT_ALLOCATES
    std::vector<float> scratch(static_cast<std::size_t>(frames > 0 ? frames : 0));
#endif
    for (VstInt32 i = 0; i < frames; ++i) {
        for (VstInt32 c = 0; c < kChannels; ++c) {
            float& slot = f.line[c][f.position];
#ifdef FAULT_NOT_IN_PLACE
            outputs[c][i] = slot * f.gain;
            slot = inputs[c][i];
#else
            const float in = inputs[c][i];
            outputs[c][i] = slot * f.gain;
            slot = in;
#endif
#ifdef FAULT_LATCHES_NAN
            f.smoothed[c] = 0.5f * f.smoothed[c] + 0.5f * outputs[c][i];
            outputs[c][i] = f.smoothed[c];
#endif
#ifdef FAULT_DENORMALS
            float signal = outputs[c][i];
            for (float& stage : f.decay[c]) signal = stage = 0.9f * stage + 0.01f * signal;
            outputs[c][i] = signal;
#endif
#ifdef FAULT_BLOCK_EDGES
            if (i == 0) outputs[c][i] *= 0.5f;
#endif
#ifdef FAULT_OUTPUTS_NAN
            if (i % kNonFiniteSpacing == 0) outputs[c][i] = i % (2 * kNonFiniteSpacing) == 0 ? NAN : INFINITY;
#endif
        }
        f.position = (f.position + 1) % kLineLength;
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
#ifdef FAULT_CRASHES_ON_LOAD
    std::raise(SIGSEGV);
#endif
    auto* f = new Fixture;
    f->host = host;
    for (VstInt32 p = 0; p < kPrograms; ++p) {
        std::snprintf(f->programNames[p], kVstMaxProgNameLen, "Program %d", static_cast<int>(p + 1));
    }
    AEffect& r = f->record;
    r.magic = kEffectMagic;
    r.dispatcher = dispatch;
    r.setParameter = setParameter;
    r.getParameter = getParameter;
    r.processReplacing = processReplacing;
    r.numPrograms = kPrograms;
    r.numParams = kParams;
    r.numInputs = kChannels;
    r.numOutputs = kChannels;
    r.flags = effFlagsCanReplacing;
    r.initialDelay = kDelay;
#ifdef FAULT_ABSURD_COUNTS
    r.numParams = 100000000;
#endif
#ifdef FAULT_ABSURD_DELAY
    r.initialDelay = 2000000000;
#endif
#ifdef FAULT_LATE_DELAY
    r.initialDelay = 0;
#endif
    r.object = f;
    r.uniqueID = fourCharCode('F', 'x', 't', 'r');
    r.version = 1;
    return &r;
}
