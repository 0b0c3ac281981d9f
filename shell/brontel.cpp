#include "shell/brontel.h"

#include <cstring>
#include <new>

#include "dsp/kernel.h"
#include "dsp/oversampling.h"

namespace {

constexpr float kReferenceRate = 44100.0f;  // the shapers' inner smoothing is tuned at this rate
constexpr float kStartupMasterTarget = 0.03125f;  // -30.1 dB: a new instance fades down to it

/// min(1, 44100 / rate): the shapers' inner smoothing slows down above 44.1 kHz.
/// A rate of 0 gives an infinite ratio and so 1; NaN stays NaN; no rate is refused.
float rateFactorFor(float rate) {
    const float ratio = kReferenceRate / rate;
    return ratio > 1.0f ? 1.0f : ratio;
}

void copyIdentity(char* text, const char* identity) {
    std::strcpy(text, identity);
}

}  // namespace

Brontel::Brontel(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, kNumPrograms, kNumParams) {
    engine.writeIndex = 0;

    programs.reset(new (std::nothrow) EffectProgram[kNumPrograms]);
    if (programs) {
        loadFactoryPrograms(programs.get());
        setProgram(0);
    }
    settleSmoothers(engine);

    historyBlock = allocateAlignedFloats(kHistoryLength);
    oversampledBlock = allocateAlignedFloats(2 * kRingHalfLength + kRingFrameLength);
    tableBlock = allocateAlignedFloats(kUpsampleTableLength + kDownsampleTableLength);
    if (tableBlock) {
        const ScopedFloatingPointMode floatingPointMode;  // the kernel's sines and cosines as on every host
        engine.upsampleTable = tableBlock.get();
        engine.downsampleTable = tableBlock.get() + kUpsampleTableLength;
        engine.kernelGain = 1.0 / buildUpsampleTable(tableBlock.get());
        buildDownsampleTable(tableBlock.get() + kUpsampleTableLength);
    }
    engine.inputHistory = historyBlock.get();
    if (oversampledBlock) {
        engine.oversampledRing[0] = oversampledBlock.get();
        engine.oversampledRing[1] = oversampledBlock.get() + kRingHalfLength;
        engine.shapedFrame = oversampledBlock.get() + 2 * kRingHalfLength;
    }
    engine.filterKernels = &bestFilterKernels();

    // Program 0 set the master level that the stages start from; the target is
    // lowered afterwards, so a new instance glides down to it.
    engine.masterTarget.store(kStartupMasterTarget, std::memory_order_relaxed);

    setNumInputs(kNumInputs);
    setNumOutputs(kNumOutputs);
    setUniqueID(kUniqueId);
    setInitialDelay(kInitialDelay);
    engine.rateFactor.store(rateFactorFor(getSampleRate()), std::memory_order_relaxed);

    if (isReady()) resume();
}

Brontel::~Brontel() = default;

bool Brontel::isReady() const {
    return programs && historyBlock && oversampledBlock && tableBlock;
}

void Brontel::resume() {
    clearEngine(engine);
}

void Brontel::setSampleRate(float rate) {
    AudioEffectX::setSampleRate(rate);
    engine.rateFactor.store(rateFactorFor(getSampleRate()), std::memory_order_relaxed);
}

void Brontel::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (!inputs || !outputs || !inputs[0] || !outputs[0]) return;
    renderFrames(engine, inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames);
}

bool Brontel::canParameterBeAutomated(VstInt32 /*index*/) {
    return true;
}

bool Brontel::getEffectName(char* name) {
    copyIdentity(name, kEffectName);
    return true;
}

bool Brontel::getVendorString(char* text) {
    copyIdentity(text, kVendorString);
    return true;
}

bool Brontel::getProductString(char* text) {
    copyIdentity(text, kProductString);
    return true;
}

VstInt32 Brontel::getVendorVersion() {
    return kVendorVersion;
}

VstInt32 Brontel::canDo(char* /*text*/) {
    return 0;
}

VstInt32 Brontel::getVstVersion() {
    return kVstVersion;
}

VstPlugCategory Brontel::getPlugCategory() {
    return kPlugCategEffect;
}
