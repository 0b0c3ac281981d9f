// Libraries that look like plug-ins and are not, one per build of this file:
// FIXTURE_NO_ENTRY exports neither entry point, FIXTURE_NULL_EFFECT's entry point
// returns nothing, FIXTURE_WRONG_MAGIC's returns a record that is not VST 2.4, and
// FIXTURE_DIES_WHILE_PROCESSING passes audio through for a few blocks and then
// takes the whole process down, as a crashing plug-in does.
#include <csignal>
#include <cstring>

#include "vst/aeffect.h"

#if defined(FIXTURE_NO_ENTRY)

extern "C" __attribute__((visibility("default"))) int notAPlugin() { return 0; }

#else

namespace {

#if defined(FIXTURE_DIES_WHILE_PROCESSING)
constexpr int kBlocksBeforeDying = 3;
int blocksProcessed = 0;

VstIntPtr answerNothing(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

void passThenDie(AEffect*, float** inputs, float** outputs, VstInt32 frames) {
    if (++blocksProcessed > kBlocksBeforeDying) {
        // SIGKILL, not abort(): no core file may appear beside the output.
        std::raise(SIGKILL);
    }
    for (int channel = 0; channel < 2; ++channel) {
        std::memcpy(outputs[channel], inputs[channel], sizeof(float) * static_cast<std::size_t>(frames));
    }
}
#endif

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
    record.processReplacing = passThenDie;
    return &record;
#endif
}

#endif
