// Nothing the audio thread calls may touch the heap: the render loop in every mode,
// at every block length, with parameter and program changes in between. The heap
// watch is the one the validator uses; it counts the calling thread's heap calls.
#include <gtest/gtest.h>

#include <cmath>

#include "effect_fixture.h"
#include "host/validate/rig/heap_watch.h"

namespace {

TEST(RealTime, ProcessingAndParameterChangesMakeNoHeapCalls) {
    auto effect = makeEffect();
    effect->setSampleRate(48000.0f);
    effect->resume();
    std::vector<float> left(4096), right(4096), outLeft(4096), outRight(4096);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = 0.8f * std::sin(0.03f * static_cast<float>(i));
        right[i] = 0.5f * std::sin(0.011f * static_cast<float>(i));
    }
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    char text[64];

    startWatchingHeap();
    for (VstInt32 program = 0; program < kNumPrograms; ++program) {
        effect->setProgram(program);
        for (VstInt32 frames : {1, 7, 64, 512, 4096}) effect->processReplacing(inputs, outputs, frames);
        effect->setParameter(kParamGain, 0.3f + 0.05f * static_cast<float>(program));
        effect->getParameterDisplay(kParamMaster, text);
        effect->processReplacing(inputs, outputs, 333);
    }
    effect->setParameter(kParamType, -1.0f);
    effect->processReplacing(inputs, outputs, 1000);
    effect->resume();
    effect->processReplacing(inputs, outputs, 100);
    const long calls = stopWatchingHeap();

    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(std::isfinite(outLeft[99]));
}

TEST(RealTime, TheCounterSeesHeapCalls) {
    startWatchingHeap();
    auto* probe = new std::vector<float>(100);
    delete probe;
    EXPECT_GE(stopWatchingHeap(), 2);
}

}  // namespace
