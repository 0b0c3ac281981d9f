/*
 * Connects the C function pointers a host calls to virtual methods of the plug-in object, and
 * formats numbers as text for the host's displays. The constructor fills the record and stores the
 * object's address in it; each C entry recovers the object from there and forwards the call.
 * Requests go first to the most derived `dispatcher`, and `AudioEffectX` hands the opcodes it does
 * not know to `AudioEffect`. The record is a member of the object, so both end together at
 * `effClose`, and the host must not use the record afterwards.
 */
#include "vst/audioeffect.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Gives null for a null record or an empty `object` field, which turns the calling entry into a
// no-op or an answer of 0.
AudioEffect* owner(AEffect* effect) {
    return effect ? static_cast<AudioEffect*>(effect->object) : nullptr;
}

// The record's C entries. Close is the one request that ends the object's life:
// the dispatcher answers it first, then the object goes.
VstIntPtr VSTCALLBACK dispatchEffect(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                     void* ptr, float opt) {
    AudioEffect* object = owner(effect);
    if (!object) return 0;
    const VstIntPtr answer = object->dispatcher(opcode, index, value, ptr, opt);
    if (opcode == effClose) {
        // The object must come from `new`. The virtual destructor makes this run the derived
        // class's clean-up too, and `effect` dangles from here on. The host gets 1 whatever an
        // override of `dispatcher` answered.
        delete object;
        return 1;
    }
    return answer;
}

void VSTCALLBACK processEffect(AEffect* effect, float** inputs, float** outputs, VstInt32 frames) {
    if (AudioEffect* object = owner(effect)) object->process(inputs, outputs, frames);
}

void VSTCALLBACK processReplacingEffect(AEffect* effect, float** inputs, float** outputs, VstInt32 frames) {
    if (AudioEffect* object = owner(effect)) object->processReplacing(inputs, outputs, frames);
}

// Installed in the record for each plug-in, while `effFlagsCanDoubleReplacing` is not set here; a
// class that overrides the double version has to announce it in `flags`.
void VSTCALLBACK processDoubleReplacingEffect(AEffect* effect, double** inputs, double** outputs,
                                              VstInt32 frames) {
    if (AudioEffect* object = owner(effect)) object->processDoubleReplacing(inputs, outputs, frames);
}

void VSTCALLBACK setParameterEffect(AEffect* effect, VstInt32 index, float value) {
    if (AudioEffect* object = owner(effect)) object->setParameter(index, value);
}

float VSTCALLBACK getParameterEffect(AEffect* effect, VstInt32 index) {
    AudioEffect* object = owner(effect);
    return object ? object->getParameter(index) : 0.0f;
}

// Writes the decimal digits of `magnitude` (no sign) to `out`; returns their count.
int writeDigits(uint64_t magnitude, char* out) {
    // The largest 64-bit value has 20 digits, so 24 places are enough.
    char reversed[24];
    int count = 0;
    // Division yields the lowest digit first: 407 is stored as 7, 0, 4 and then copied backwards.
    // The test comes last so that 0 still produces one digit.
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
    return count;
}

// Starts at 1 so that 0 counts as one digit, in agreement with `writeDigits`; the width check in
// `float2string` depends on the two matching.
int countDigits(uint64_t magnitude) {
    int count = 1;
    while (magnitude >= 10) {
        magnitude /= 10;
        ++count;
    }
    return count;
}

// Cuts the text to `maxLen` characters. The terminator goes to index `maxLen`, so the destination
// needs `maxLen` + 1 bytes.
void copyText(char* destination, const char* source, VstInt32 maxLen) {
    std::strncpy(destination, source, static_cast<size_t>(maxLen));
    destination[maxLen] = '\0';
}

}  // namespace

// `cEffect` is zeroed by its own initializer before this body runs, so fields not set here, such
// as `uniqueID` and `initialDelay`, stay 0 until a derived class sets them.
AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffect;
    cEffect.process = processEffect;
    cEffect.setParameter = setParameterEffect;
    cEffect.getParameter = getParameterEffect;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingEffect;
    cEffect.processDoubleReplacing = processDoubleReplacingEffect;
    canProcessReplacing(true);
}

void AudioEffect::canProcessReplacing(bool state) {
    if (state)
        cEffect.flags |= effFlagsCanReplacing;
    else
        cEffect.flags &= ~effFlagsCanReplacing;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
        case effOpen:
            open();
            return 0;
        case effClose:
            close();
            return 1;
        // The range is tested on the full-width `value` before the cast. In a 64-bit build
        // 4294967296 would otherwise narrow to 0 and select the first program.
        case effSetProgram:
            // Only indices of the table reach the effect; a negative one would index before it.
            if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
            return 0;
        case effGetProgram:
            return getProgram();
        case effSetProgramName:
            if (text) setProgramName(text);
            return 0;
        case effGetProgramName:
            if (text) getProgramName(text);
            return 0;
        case effGetParamLabel:
            if (text) getParameterLabel(index, text);
            return 0;
        case effGetParamDisplay:
            if (text) getParameterDisplay(index, text);
            return 0;
        case effGetParamName:
            if (text) getParameterName(index, text);
            return 0;
        case effSetSampleRate:
            setSampleRate(opt);
            return 0;
        case effSetBlockSize:
            setBlockSize(static_cast<VstInt32>(value));
            return 0;
        case effMainsChanged:
            if (value == 0)
                suspend();
            else
                resume();
            return 0;
        case effGetChunk:
            return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
        case effSetChunk:
            return ptr ? setChunk(ptr, static_cast<VstInt32>(value), index != 0) : 0;
        default:
            return 0;
    }
}

// Answers the 2.x requests and leaves the rest to the base class, so an override further down
// should likewise call this one for opcodes it does not handle. Where a text buffer is needed, the
// null test comes first and the answer is then 0.
VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
        case effCanBeAutomated:
            return canParameterBeAutomated(index) ? 1 : 0;
        case effGetProgramNameIndexed:
            // The host sends the category in `value` and the program number in `index`.
            return text && getProgramNameIndexed(static_cast<VstInt32>(value), index, text) ? 1 : 0;
        case effGetPlugCategory:
            return getPlugCategory();
        case effSetBypass:
            return setBypass(value != 0) ? 1 : 0;
        case effGetEffectName:
            return text && getEffectName(text) ? 1 : 0;
        case effGetVendorString:
            return text && getVendorString(text) ? 1 : 0;
        case effGetProductString:
            return text && getProductString(text) ? 1 : 0;
        case effGetVendorVersion:
            return getVendorVersion();
        case effCanDo:
            return text ? canDo(text) : 0;
        case effGetTailSize:
            return getGetTailSize();
        case effGetVstVersion:
            return getVstVersion();
        default:
            return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

// Works on an integer, the value times a power of ten, so no locale can change the decimal point.
// `text` needs `maxLen` + 1 bytes; with a `maxLen` of 0 or less nothing is written, not even a
// terminator.
void AudioEffect::float2string(float value, char* text, VstInt32 maxLen) {
    if (maxLen <= 0) return;
    if (std::isnan(value)) {
        copyText(text, "nan", maxLen);
        return;
    }
    const bool negative = std::signbit(value) && value != 0.0f;
    const double magnitude = std::fabs(static_cast<double>(value));
    const int signWidth = negative ? 1 : 0;

    // Fill the width with fraction digits; when rounding carries into one more
    // integer digit, give up one fraction digit and try again.
    for (int fractionDigits = maxLen; fractionDigits >= 0; --fractionDigits) {
        if (magnitude >= 1e18) break;
        const double scale = std::pow(10.0, fractionDigits);
        const double scaled = std::nearbyint(magnitude * scale);
        // The cast below is undefined for values beyond 64 bits, whose limit is about 1.84e19.
        // Fewer fraction digits give a smaller product, so the loop goes on.
        if (!(scaled < 1.8e19)) continue;
        const auto units = static_cast<uint64_t>(scaled);
        const auto integerPart = static_cast<uint64_t>(units / static_cast<uint64_t>(scale));
        const int width = signWidth + countDigits(integerPart) + (fractionDigits > 0 ? 1 + fractionDigits : 0);
        if (width > maxLen) continue;

        char* out = text;
        // A small negative value can round to nothing: -0.0000001 in 8 characters gives "0.00000"
        // with no sign, although the width still reserved a place for one.
        if (negative && units != 0) *out++ = '-';
        out += writeDigits(integerPart, out);
        if (fractionDigits > 0) {
            *out++ = '.';
            // What remains after the integer part, written from the right so that leading zeros
            // survive: 105 units at two digits leave 5, which becomes "05".
            uint64_t fraction = units - integerPart * static_cast<uint64_t>(scale);
            for (int i = fractionDigits - 1; i >= 0; --i) {
                out[i] = static_cast<char>('0' + fraction % 10);
                fraction /= 10;
            }
            out += fractionDigits;
        }
        *out = '\0';
        return;
    }
    // Reached when the magnitude is 1e18 or more, infinity included, or when the integer part
    // alone is too wide, as 123456789 is for 8 characters.
    copyText(text, negative ? "-Huge" : "Huge", maxLen);
}

void AudioEffect::dB2string(float value, char* text, VstInt32 maxLen) {
    if (!std::isgreater(value, 0.0f)) {  // NaN too; a quiet comparison, no exception raised
        copyText(text, "-oo", maxLen);
        return;
    }
    // A value of 1 gives 0 dB, "0.000000" in 8 characters; 0.5 gives "-6.02060".
    float2string(static_cast<float>(20.0 * std::log10(static_cast<double>(value))), text, maxLen);
}
