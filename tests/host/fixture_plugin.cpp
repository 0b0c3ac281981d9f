// Libraries that look like plug-ins and are not, one per build of this file:
// FIXTURE_NO_ENTRY exports neither entry point, FIXTURE_NULL_EFFECT's entry point
// returns nothing, FIXTURE_WRONG_MAGIC's returns a record that is not VST 2.4, and
// FIXTURE_DIES_WHILE_PROCESSING passes audio through for a few blocks and then
// takes the whole process down, as a crashing plug-in does.
//
// And plug-ins that never return from a call, as deadlocked ones do:
// FIXTURE_HANGS_ON_LOAD from its entry point, FIXTURE_HANGS_DESCRIBING when asked
// for a parameter's or a program's name, FIXTURE_HANGS_WHILE_PROCESSING after a
// few blocks; FIXTURE_SLOW_WHILE_PROCESSING takes its time over every block but
// always returns.
//
// FIXTURE_OUTPUTS_HUGE puts out its input times 10^(60 p), p its parameter: 1e30
// as it starts, 1e8 at p = 0.1333, levels no encoder of a lossy format takes.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <thread>

#include "vst/aeffect.h"

#if defined(FIXTURE_NO_ENTRY)

extern "C" __attribute__((visibility("default"))) int notAPlugin() { return 0; }

#else

namespace {

[[maybe_unused]] void hang() {
    for (;;) pause();
}

[[maybe_unused]] void passThrough(float** inputs, float** outputs, VstInt32 frames) {
    for (int channel = 0; channel < 2; ++channel) {
        std::memcpy(outputs[channel], inputs[channel], sizeof(float) * static_cast<std::size_t>(frames));
    }
}

[[maybe_unused]] float parameterValue = 0.5f;

[[maybe_unused]] VstIntPtr answerNothing(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

/// One parameter and one program, so that every command gets as far as processing.
[[maybe_unused]] VstIntPtr answerNames(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
    switch (opcode) {
        case effGetParamName:
        case effGetProgramName:
        case effGetProgramNameIndexed:
#if defined(FIXTURE_HANGS_DESCRIBING)
            hang();
#endif
            std::strcpy(static_cast<char*>(ptr), "Only");
            return 1;
        default:
            return 0;
    }
}

#if defined(FIXTURE_DIES_WHILE_PROCESSING) || defined(FIXTURE_HANGS_WHILE_PROCESSING)
constexpr int kBlocksBeforeFault = 3;
int blocksProcessed = 0;

void passThenFail(AEffect*, float** inputs, float** outputs, VstInt32 frames) {
    if (++blocksProcessed > kBlocksBeforeFault) {
#if defined(FIXTURE_DIES_WHILE_PROCESSING)
        // SIGKILL, not abort(): no core file may appear beside the output.
        std::raise(SIGKILL);
#else
        hang();
#endif
    }
    passThrough(inputs, outputs, frames);
}
#endif

#if defined(FIXTURE_SLOW_WHILE_PROCESSING)
constexpr auto kTimePerBlock = std::chrono::milliseconds(100);

void passSlowly(AEffect*, float** inputs, float** outputs, VstInt32 frames) {
    std::this_thread::sleep_for(kTimePerBlock);
    passThrough(inputs, outputs, frames);
}
#endif

#if defined(FIXTURE_OUTPUTS_HUGE)
constexpr double kDecadesOverRange = 60.0;

void amplifyHugely(AEffect*, float** inputs, float** outputs, VstInt32 frames) {
    const auto gain = static_cast<float>(std::pow(10.0, kDecadesOverRange * parameterValue));
    for (int channel = 0; channel < 2; ++channel) {
        for (VstInt32 i = 0; i < frames; ++i) outputs[channel][i] = inputs[channel][i] * gain;
    }
}
#endif

[[maybe_unused]] AEffect* stereoEffect(AEffectProcessProc process) {
    static AEffect record{};
    record.magic = kEffectMagic;
    record.dispatcher = answerNames;
    record.numInputs = 2;
    record.numOutputs = 2;
    record.numParams = 1;
    record.numPrograms = 1;
    record.flags = effFlagsCanReplacing;
    record.processReplacing = process;
    record.setParameter = [](AEffect*, VstInt32, float value) { parameterValue = value; };
    record.getParameter = [](AEffect*, VstInt32) { return parameterValue; };
    return &record;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback) {
#if defined(FIXTURE_NULL_EFFECT)
    return nullptr;
#elif defined(FIXTURE_WRONG_MAGIC)
    static AEffect record{};
    record.magic = fourCharCode('V', 's', 't', 'X');
    return &record;
#elif defined(FIXTURE_DIES_WHILE_PROCESSING)
    static AEffect record{};
    record.magic = kEffectMagic;
    record.dispatcher = answerNothing;
    record.numInputs = 2;
    record.numOutputs = 2;
    record.flags = effFlagsCanReplacing;
    record.processReplacing = passThenFail;
    return &record;
#elif defined(FIXTURE_HANGS_ON_LOAD)
    hang();
    return nullptr;
#elif defined(FIXTURE_HANGS_DESCRIBING)
    return stereoEffect([](AEffect*, float** inputs, float** outputs, VstInt32 frames) {
        passThrough(inputs, outputs, frames);
    });
#elif defined(FIXTURE_HANGS_WHILE_PROCESSING)
    return stereoEffect(passThenFail);
#elif defined(FIXTURE_SLOW_WHILE_PROCESSING)
    return stereoEffect(passSlowly);
#elif defined(FIXTURE_OUTPUTS_HUGE)
    return stereoEffect(amplifyHugely);
#endif
}

#endif
