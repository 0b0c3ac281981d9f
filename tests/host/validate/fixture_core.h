// The signal path both fixture effects share, VST 2.4 and LV2: a stereo delay of
// kDelay frames with a gain, and the FAULT_* definitions that live in processing,
// so that each fault is the same fault in either format.
#pragma once

#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <vector>

namespace fixture {

#ifdef FAULT_CRASHES_ON_RELOAD
// Marks the process when the library is loaded and crashes when it finds the mark:
// the way a library fails whose process-wide state (an atexit handler, a global
// registry) outlives its unloading.
__attribute__((constructor)) static void crashWhenLoadedAgain() {
    if (std::getenv("OMBRELUX_FIXTURE_LOADED") != nullptr) std::raise(SIGSEGV);
    setenv("OMBRELUX_FIXTURE_LOADED", "1", 1);
}
#endif

constexpr int kChannels = 2;
constexpr int kDelay = 4;
#ifdef FAULT_EXTRA_DELAY
constexpr int kLineLength = kDelay + FAULT_EXTRA_DELAY;
#else
constexpr int kLineLength = kDelay;
#endif
#ifdef FAULT_OUTPUTS_NAN
constexpr int kNonFiniteSpacing = 100;  // every 100th sample NaN or infinite
#endif
#ifdef FAULT_SLOW_CHANGES
constexpr useconds_t kChangeMicroseconds = 100000;  // per parameter change
#endif
#ifdef FAULT_DENORMALS
// Enough decaying stages that their cost, not the call's, is what the clock sees.
constexpr int kDecayStages = 32;
#endif

#ifdef FAULT_RANDOM_OUTPUT
// Each instance, and each start of one, adds noise of its own: the output of two
// instances fed the same input never agrees, as a noise generator's does not.
constexpr float kNoiseLevel = 0.01f;
inline uint32_t nextNoiseSeed() {
    static uint32_t starts = 0;
    return ++starts * 2654435761u;
}
#endif
#ifdef FAULT_ROUNDS_AT_BLOCK_EDGES
// What summing in another order at a block edge leaves: -114 dBFS, heard by nobody.
constexpr float kEdgeRounding = 2e-6f;
#endif
#ifdef FAULT_SMEARED_RESPONSE
// A Butterworth low-pass at 0.09 of the rate (2 kHz at 22.05 kHz) after the delay:
// its response starts at once and is strongest two frames later.
constexpr float kLowPassB[3] = {0.0564461197f, 0.1128922394f, 0.0564461197f};
constexpr float kLowPassA[2] = {-1.2246007591f, 0.4503852380f};
#endif
#ifdef FAULT_COMB_RESPONSE
// A second, stronger tap kCombLag frames after the direct one.
constexpr int kCombLag = 6;
constexpr float kCombDirect = 0.5f;
#endif

#ifdef FAULT_BUSY_MOMENTS
// One second of silence costs far more than the rest, a different second in each
// instance: how a busy machine's bursts look to a timing of one plug-in.
constexpr int kAssumedRate = 44100;
constexpr int kBusySecondsCycle = 20;
constexpr int kBusyWork = 20000;
inline int nextInstanceNumber() {
    static int count = 0;
    return count++;
}
#endif

#ifdef FAULT_LONG_ECHO
// An echo of the input, without feedback, this many frames later: what one block
// leaves in it comes out long after, once.
constexpr int kEchoLength = 2000;
#endif

struct Core {
    float gain = 0.5f;
    /// The sample rate the host set.
    float rate = 44100.0f;
    float line[kChannels][kLineLength] = {};
    int position = 0;
    /// The longest call the effect expects: the announced block size.
    int blockSize = 512;
#ifdef FAULT_LATCHES_NAN
    float smoothed[kChannels] = {};
#endif
#ifdef FAULT_DENORMALS
    float decay[kChannels][kDecayStages] = {};
#endif
#ifdef FAULT_RANDOM_OUTPUT
    uint32_t noise = nextNoiseSeed();
#endif
#ifdef FAULT_FADES_IN_FIRST_BLOCK
    /// Whether the first call since the start faded in yet.
    bool fadedIn = false;
#endif
#ifdef FAULT_SMEARED_RESPONSE
    float lowPassIn[kChannels][2] = {};
    float lowPassOut[kChannels][2] = {};
#endif
#ifdef FAULT_COMB_RESPONSE
    float comb[kChannels][kCombLag] = {};
    int combPosition = 0;
#endif

#ifdef FAULT_LONG_ECHO
    float echo[kChannels][kEchoLength] = {};
    int echoPosition = 0;
#endif
#ifdef FAULT_BUSY_MOMENTS
    int busySecond = (3 * nextInstanceNumber() + 1) % kBusySecondsCycle;
    long silentFrames = 0;
#endif

    /// Forgets all audio: the delay line and every filter state.
    void clear() {
        Core cleared;
        cleared.blockSize = blockSize;
        cleared.gain = gain;
        cleared.rate = rate;
#ifdef FAULT_BUSY_MOMENTS
        cleared.busySecond = busySecond;
#endif
        *this = cleared;
    }
};

/// One call of `frames` frames (a VST 2.4 host may send 0 or a negative count).
inline void process(Core& f, const float* const* inputs, float* const* outputs, int frames) {
#ifdef FAULT_CRASHES_IN_PROCESS
    std::raise(SIGSEGV);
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
#ifdef FAULT_BUSY_MOMENTS
    bool silent = true;
    for (int c = 0; c < kChannels; ++c) {
        for (int i = 0; i < frames; ++i) silent = silent && inputs[c][i] == 0.0f;
    }
    if (!silent) {
        f.silentFrames = 0;
    } else {
        if (f.silentFrames / kAssumedRate == f.busySecond) {
            volatile float work = 0.0f;
            for (int k = 0; k < kBusyWork; ++k) work = work + 1.0f;
        }
        f.silentFrames += frames > 0 ? frames : 0;
    }
#endif
#ifdef FAULT_ALLOCATES
    std::vector<float> scratch(static_cast<std::size_t>(frames > 0 ? frames : 0));
#endif
#ifdef FAULT_THROWS
    if (frames == 7) static_cast<void>(std::vector<float>(1).at(static_cast<std::size_t>(frames)));
#endif
#ifdef FAULT_CRASHES_ON_NEGATIVE_COUNT
    if (frames < 0) std::raise(SIGSEGV);
#endif
#ifdef FAULT_FADES_IN_FIRST_BLOCK
    // A start-up ramp over the first call, however long the host makes it: the
    // output depends on the first block's length until the ramp is over.
    const bool fading = !f.fadedIn && frames > 0;
    if (fading) f.fadedIn = true;
#endif
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < kChannels; ++c) {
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
#ifdef FAULT_SMEARED_RESPONSE
            float* x = f.lowPassIn[c];
            float* y = f.lowPassOut[c];
            const float direct = outputs[c][i];
            const float filtered = kLowPassB[0] * direct + kLowPassB[1] * x[0] + kLowPassB[2] * x[1] -
                                   kLowPassA[0] * y[0] - kLowPassA[1] * y[1];
            x[1] = x[0];
            x[0] = direct;
            y[1] = y[0];
            y[0] = filtered;
            outputs[c][i] = filtered;
#endif
#ifdef FAULT_COMB_RESPONSE
            float& combSlot = f.comb[c][f.combPosition];
            const float direct = outputs[c][i];
            outputs[c][i] = kCombDirect * direct + combSlot;
            combSlot = direct;
#endif
#ifdef FAULT_NAN_AT_HIGH_GAIN
            if (f.gain > 0.9f) outputs[c][i] = NAN;  // a value in range the plug-in cannot take
#endif
#ifdef FAULT_BLOCK_EDGES
            if (i == 0) outputs[c][i] *= 0.5f;
#endif
#ifdef FAULT_OUTPUTS_NAN
            if (i % kNonFiniteSpacing == 0) outputs[c][i] = i % (2 * kNonFiniteSpacing) == 0 ? NAN : INFINITY;
#endif
#ifdef FAULT_RANDOM_OUTPUT
            f.noise = f.noise * 1664525u + 1013904223u;
            outputs[c][i] += kNoiseLevel * (static_cast<float>(f.noise >> 8) / 16777216.0f - 0.5f);
#endif
#ifdef FAULT_ROUNDS_AT_BLOCK_EDGES
            if (i == 0) outputs[c][i] += kEdgeRounding;
#endif
#ifdef FAULT_FADES_IN_FIRST_BLOCK
            if (fading) outputs[c][i] *= static_cast<float>(i) / static_cast<float>(frames);
#endif
#ifdef FAULT_BLOWS_UP_BELOW_RATE
            // A filter whose coefficients make no sense at low rates: output near
            // the largest float, finite and useless.
            if (f.rate < FAULT_BLOWS_UP_BELOW_RATE) outputs[c][i] = 3.4e38f;
#endif
        }
#ifdef FAULT_SUMS_INPUTS
        // Both outputs carry both inputs, as a mixer or a reverb fed with L+R does.
        const float sum = 0.5f * (outputs[0][i] + outputs[1][i]);
        outputs[0][i] = sum;
        outputs[1][i] = sum;
#endif
#ifdef FAULT_LONG_ECHO
        for (int c = 0; c < kChannels; ++c) {
            float& echoSlot = f.echo[c][f.echoPosition];
            const float echoed = echoSlot;
            echoSlot = f.gain * outputs[c][i];
            outputs[c][i] += 0.5f * echoed;
        }
        f.echoPosition = (f.echoPosition + 1) % kEchoLength;
#endif
#ifdef FAULT_MIXES_WITH_ZERO_GAIN
        // A matrix mixer's crossing at a gain of 0: silent for audio, not for NaN.
        outputs[1][i] += 0.0f * outputs[0][i];
#endif
        f.position = (f.position + 1) % kLineLength;
#ifdef FAULT_COMB_RESPONSE
        f.combPosition = (f.combPosition + 1) % kCombLag;
#endif
    }
}

}  // namespace fixture
