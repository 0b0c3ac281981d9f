#include "core/effect_core.h"

#include <new>

#include "dsp/kernel.h"
#include "dsp/oversampling.h"

namespace {

constexpr auto relaxed = std::memory_order_relaxed;
constexpr float kReferenceRate = 44100.0f;  // the shapers' inner smoothing is tuned at this rate
constexpr float kStartupMasterTarget = 0.03125f;  // -30.1 dB: a new instance fades down to it

/// min(1, 44100 / rate): the shapers' inner smoothing slows down above 44.1 kHz.
/// A rate of 0 gives an infinite ratio and so 1; NaN stays NaN; no rate is refused.
float rateFactorFor(float rate) {
    const float ratio = kReferenceRate / rate;
    return ratio > 1.0f ? 1.0f : ratio;
}

}  // namespace

EffectCore::EffectCore() {
    engine.writeIndex = 0;

    programs.reset(new (std::nothrow) EffectProgram[kNumPrograms]);
    if (programs) {
        loadFactoryPrograms(programs.get());
        selectProgram(0);
    }
    settleSmoothers(engine);

    historyBlock = allocateAlignedFloats(kHistoryLength);
    oversampledBlock = allocateAlignedFloats(2 * kRingHalfLength);
    batchBlock = allocateAlignedFloats(sizeof(FrameBatch) / sizeof(float));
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
    }
    static_assert(alignof(FrameBatch) <= kAlignedBlockBytes);
    if (batchBlock) engine.batch = new (batchBlock.get()) FrameBatch;
    engine.filterKernels = &bestFilterKernels();

    // Program 0 set the master level that the stages start from; the target is
    // lowered afterwards, so a new instance glides down to it.
    engine.controls[kSmoothedMaster].target.store(kStartupMasterTarget, relaxed);

    setSampleRate(kReferenceRate);
    if (isReady()) clear();
}

EffectCore::~EffectCore() = default;

bool EffectCore::isReady() const {
    return programs && historyBlock && oversampledBlock && tableBlock && batchBlock;
}

void EffectCore::clear() {
    clearEngine(engine);
}

void EffectCore::setSampleRate(float rate) {
    engine.rateFactor.store(rateFactorFor(rate), relaxed);
}

void EffectCore::render(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                        int32_t frames) {
    OMBRELUX_ASSERT(isReady());  // no format hands out an instance that is not
    renderFrames(engine, inLeft, inRight, outLeft, outRight, frames);
}

void EffectCore::setParameter(int32_t index, float value) {
    if (!isParameterIndex(index)) return;
    const ScopedFloatingPointMode floatingPointMode;  // the same targets, and no trap on NaN, on every host
    const ParameterInfo& parameter = kParameters[index];
    programs[current].*parameter.programField = value;
    if (parameter.smoothed < 0) {
        engine.currentType.store(shaperTypeFor(value), relaxed);
        return;
    }
    keptValues[index] = value;
    OMBRELUX_ASSERT(parameter.target);  // every smoothed parameter has its law
    engine.controls[parameter.smoothed].target.store(parameter.target(value), relaxed);
}

float EffectCore::getParameter(int32_t index) const {
    if (!isParameterIndex(index)) return 0.0f;
    if (kParameters[index].smoothed < 0) return static_cast<float>(engine.currentType.load(relaxed) * 0.25);
    return keptValues[index];
}

float EffectCore::targetOf(int32_t index) const {
    if (!isParameterIndex(index) || kParameters[index].smoothed < 0) return 0.0f;
    return engine.controls[kParameters[index].smoothed].target.load(relaxed);
}

int32_t EffectCore::shaperType() const {
    return engine.currentType.load(relaxed);
}

void EffectCore::selectProgram(int32_t program) {
    if (!isProgramIndex(program)) return;
    current = program;
    // Applied through setParameter, which writes each value back into the same record.
    const EffectProgram values = programs[program];
    for (const ParameterIndex index : kProgramApplyOrder) setParameter(index, programValue(values, index));
}

void EffectCore::renameCurrentProgram(const char* name) {
    storeProgramName(programs[current], name);
}
