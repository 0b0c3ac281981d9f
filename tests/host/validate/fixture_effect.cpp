// A small VST 2.4 effect written straight on the effect record: the fixtures'
// shared delay with a gain, in three programs. Built once as it is and once per
// fault, each FAULT_* definition adding one fault that one check (of `validate`,
// or of the host's own defences) exists to find.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixture_core.h"
#include "vst/aeffect.h"

namespace {

using fixture::kChannels;
using fixture::kDelay;
constexpr VstInt32 kPrograms = 3;
constexpr VstInt32 kParams = 1;
#ifdef FAULT_LATE_DELAY
// The first block after a resume still runs with an initialDelay of 0; the second one publishes
// kDelay.
constexpr VstInt32 kBlocksBeforeDelayKnown = 2;
#endif

#ifdef FAULT_LONG_PARAMETER_NAME
constexpr const char* kParamName = "Loudness!";  // one character over the 8 hosts show
#elif defined(FAULT_WRITES_LONG_TEXTS)
const std::string kLongText(520, 'W');  // beyond every buffer size the convention names
// Points into kLongText's own buffer, so kLongText has to be declared first, and being const it
// never moves that buffer.
const char* const kParamName = kLongText.c_str();
#else
constexpr const char* kParamName = "Gain";
#endif

// One loaded instance. The host holds the address of `record`, and record.object leads back here,
// so both live and die together at effClose.
struct VstFixture {
    AEffect record{};
    audioMasterCallback host = nullptr;
    bool on = false;
    VstInt32 blocksSinceResume = 0;
    // Indexes programNames, so effSetProgram refuses anything outside 0 to 2, except in the build
    // made to lack that check.
    VstIntPtr program = 0;
    // Starts zero-filled, and renaming copies at most kVstMaxProgNameLen - 1 characters, so the
    // last byte of a name stays its terminator.
    char programNames[kPrograms][kVstMaxProgNameLen] = {};
    fixture::Core core;
#ifdef FAULT_ALLOCATES_AT_START
    bool programChosen = false;
    std::vector<float> lazyTable;  // built on the first call in the start-up state
#endif
};

VstFixture& fixtureOf(AEffect* effect) { return *static_cast<VstFixture*>(effect->object); }

// Copies the text with its terminator and knows nothing of the destination's size: the caller's
// text has to fit. The long-text build ignores `text`, hence maybe_unused.
void copyText(void* destination, [[maybe_unused]] const std::string& text) {
#ifdef FAULT_WRITES_LONG_TEXTS
    const std::string written = kLongText;
#else
    const std::string& written = text;
#endif
    std::memcpy(destination, written.c_str(), written.size() + 1);
}

VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    VstFixture& f = fixtureOf(effect);
    // Handled ahead of the switch, which has no case for it: the opcode then takes the default
    // answer. The core is left alone, so audio in the delay line survives a suspend.
    if (opcode == effMainsChanged) {
        f.blocksSinceResume = 0;
        f.on = value != 0;
#ifdef FAULT_LATE_DELAY
        // Knows its delay only once audio runs, as look-ahead plug-ins often do.
        if (value != 0) f.record.initialDelay = 0;
#endif
    }
    switch (opcode) {
        case effClose:
            // Frees the record along with the instance, so `effect` dangles from here on and
            // nothing may touch `f` afterwards.
            delete &f;
            return 1;
        case effSetProgram:
#ifdef FAULT_ALLOCATES_AT_START
            // Set before the range check, so even a refused program number ends the start-up
            // state.
            f.programChosen = true;
#endif
#ifndef FAULT_UNCHECKED_PROGRAM
            // With three programs, 3 is the first number refused. The answer is 0 either way, so a
            // host learns the outcome by asking effGetProgram.
            if (value < 0 || value >= kPrograms) return 0;
#endif
            // Changes which name is current and nothing else: the gain is shared by all programs.
            f.program = value;
            return 0;
        case effGetProgram:
            return f.program;
        case effSetProgramName:
#ifdef FAULT_IGNORES_RENAME
            return 0;
#endif
            std::strncpy(f.programNames[f.program], static_cast<const char*>(ptr), kVstMaxProgNameLen - 1);
            return 0;
        case effGetProgramName:
            copyText(ptr, f.programNames[f.program]);
            return 0;
        case effGetProgramNameIndexed:
            if (index < 0 || index >= kPrograms) return 0;
#ifdef FAULT_LONG_PROGRAM_NAME
            // "Program 1" grows to 34 characters here, before the terminator.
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
            // Writes exactly eight characters and no terminator after them.
            if (index == 0) std::memcpy(ptr, "dBdBdBdB", 8);
#else
            if (index == 0) copyText(ptr, "x");
#endif
            return 0;
        case effGetParamDisplay:
#ifdef FAULT_CRASHES_DESCRIBING
            std::raise(SIGSEGV);
#endif
            if (index == 0) {
                // Not std::to_string, whose table would keep the library from ever being unloaded.
                char percent[16];
                // A gain of 0.5 reads "50"; the cast drops any fraction.
                std::snprintf(percent, sizeof percent, "%d", static_cast<int>(f.core.gain * 100.0f));
                copyText(ptr, percent);
            }
            return 0;
        case effSetBlockSize:
            f.core.blockSize = static_cast<int>(value);
            return 0;
        case effSetSampleRate:
            f.core.rate = opt;
            return 0;
        case effString2Parameter:
#ifdef FAULT_NULL_TEXT
            // A null text is read through here, which is the fault; the other builds answer 0
            // without looking at ptr.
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
#ifdef FAULT_SLOW_CHANGES
    // Sleeps before looking at the index, so a change of an unknown parameter costs the 0.1 s too.
    usleep(fixture::kChangeMicroseconds);
#endif
    if (index == 0) fixtureOf(effect).core.gain = value;
}

float getParameter(AEffect* effect, VstInt32 index) { return index == 0 ? fixtureOf(effect).core.gain : 0.0f; }

void processReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames) {
    VstFixture& f = fixtureOf(effect);
#ifdef FAULT_CRASHES_WHILE_OFF
    // Buffers made on resume and freed on suspend, as many plug-ins keep them.
    if (!f.on) std::raise(SIGSEGV);
#endif
    ++f.blocksSinceResume;
#ifdef FAULT_LATE_DELAY
    // Equality, not "at least", makes the announcement once per resume. The delay is stored before
    // the host is called, so a host reading the record inside the callback finds the new value.
    if (f.blocksSinceResume == kBlocksBeforeDelayKnown) {
        f.record.initialDelay = kDelay;
        if (f.host != nullptr) f.host(effect, audioMasterIOChanged, 0, 0, nullptr, 0.0f);
    }
#endif
#ifdef FAULT_ALLOCATES_AT_START
    // The table is no longer empty after this, so an instance allocates here once, and not at all
    // if a program was set first.
    if (!f.programChosen && f.lazyTable.empty()) f.lazyTable.assign(256, 0.0f);
#endif
    // `frames` goes on unchecked: for 0 or a negative count the core's sample loop does not run.
    fixture::process(f.core, inputs, outputs, frames);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
#ifdef FAULT_CRASHES_ON_LOAD
    std::raise(SIGSEGV);
#endif
    // Owned by the host from the return on, until it sends effClose.
    auto* f = new VstFixture;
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
#ifdef FAULT_NO_PROCESS_FUNCTION
    r.processReplacing = nullptr;  // the flags still claim it
#endif
#ifdef FAULT_ABSURD_COUNTS
    // The fault blocks stand after the ordinary assignments because they overwrite them.
    r.numParams = 100000000;
#endif
#ifdef FAULT_ABSURD_DELAY
    r.initialDelay = 2000000000;
#endif
#ifdef FAULT_LATE_DELAY
    r.initialDelay = 0;
#endif
    // Needed before the record is handed out: the callbacks find their instance through it.
    r.object = f;
    r.uniqueID = fourCharCode('F', 'x', 't', 'r');
    r.version = 1;
    return &r;
}
