/*
 * Answers the host's requests by forwarding them to `core`, which holds the parameters, programs
 * and audio engine; little state is kept on this side. The base class's dispatcher and C entries
 * call these overrides. The sample rate is the one value held in both places, so each change goes
 * to the base first and then to the core.
 */
#include "vst/brontel.h"

#include <cstring>

namespace {

constexpr int kDisplayLength = kVstMaxParamStrLen;  // characters, before the terminator

// Copies without a limit, so the caller's buffer must hold the whole source and its terminator.
void copyText(char* text, const char* source) {
    std::strcpy(text, source);
}

}  // namespace

// The core has selected program 0 and cleared the engine.
Brontel::Brontel(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, kNumPrograms, kNumParams) {
    // Replaces the base constructor's defaults of one input and two outputs before the host sees
    // the record.
    setNumInputs(kNumInputs);
    setNumOutputs(kNumOutputs);
    setUniqueID(kUniqueId);
    setInitialDelay(kInitialDelay);
    // The host has not sent a rate yet, so the core starts from the base's default of 44100.
    core.setSampleRate(getSampleRate());
}

Brontel::~Brontel() = default;

// `VSTPluginMain` asks this straight after construction and deletes the object on false, since the
// constructor itself returns no result.
bool Brontel::isReady() const {
    return core.isReady();
}

// Runs when the host switches processing on, so sound left in the engine from before a stop is not
// heard again.
void Brontel::resume() {
    core.clear();
}

void Brontel::setSampleRate(float rate) {
    AudioEffectX::setSampleRate(rate);
    core.setSampleRate(getSampleRate());
}

void Brontel::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    // Without the arrays or their first channels the call ends and leaves the output buffers as
    // they were.
    if (!inputs || !outputs || !inputs[0] || !outputs[0]) return;
    core.render(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames);
}

void Brontel::setParameter(VstInt32 index, float value) {
    core.setParameter(index, value);
}

float Brontel::getParameter(VstInt32 index) {
    return core.getParameter(index);
}

void Brontel::getParameterName(VstInt32 index, char* text) {
    // An index outside the table leaves the host's buffer untouched, where the base version would
    // have written an empty text.
    if (isParameterIndex(index)) copyText(text, parameterName(index));
}

void Brontel::getParameterLabel(VstInt32 index, char* label) {
    if (isParameterIndex(index)) copyText(label, parameterLabel(index));
}

// The parameter's entry in `kParameters` picks the format. The index test must come first because
// it guards that table access.
void Brontel::getParameterDisplay(VstInt32 index, char* text) {
    if (!isParameterIndex(index)) return;
    switch (kParameters[index].display) {
        case DisplayLaw::ModeName:
            if (const char* name = shaperTypeName(core.shaperType())) {
                // "Standard" fills all eight characters and gets its terminator from the last write.
                std::strncpy(text, name, kDisplayLength);
                text[kDisplayLength] = '\0';
            } else {
                text[0] = '\0';
            }
            break;
        case DisplayLaw::Percent:
            float2string(core.getParameter(index) * kDisplayScale, text, kDisplayLength);
            break;
        case DisplayLaw::Decibels:
            dB2string(core.targetOf(index), text, kDisplayLength);
            break;
    }
}

bool Brontel::canParameterBeAutomated(VstInt32 /*index*/) {
    return true;
}

// The core keeps the current program; the kit's own record of it is never read.
VstInt32 Brontel::getProgram() {
    return core.currentProgram();
}

void Brontel::setProgram(VstInt32 program) {
    // Requests through the dispatcher arrive already limited to 0 up to `kNumPrograms` - 1; a
    // direct call skips that test.
    core.selectProgram(program);
}

void Brontel::setProgramName(char* name) {
    core.renameCurrentProgram(name);
}

void Brontel::getProgramName(char* name) {
    copyText(name, core.programRecord(core.currentProgram()).name);
}

bool Brontel::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text) {
    // Tested here because the dispatcher passes this index on unchecked. False reaches the host as
    // 0.
    if (!isProgramIndex(index)) return false;
    copyText(text, core.programRecord(index).name);
    return true;
}

bool Brontel::getEffectName(char* name) {
    copyText(name, kEffectName);
    return true;
}

bool Brontel::getVendorString(char* text) {
    copyText(text, kVendorString);
    return true;
}

bool Brontel::getProductString(char* text) {
    copyText(text, kProductString);
    return true;
}

VstInt32 Brontel::getVendorVersion() {
    return kVendorVersion;
}

VstInt32 Brontel::canDo(char* /*text*/) {
    // In the VST convention 0 means "don't know", as distinct from -1 for a definite no.
    return 0;
}

VstInt32 Brontel::getVstVersion() {
    return kVstVersion;
}

VstPlugCategory Brontel::getPlugCategory() {
    return kPlugCategEffect;
}
