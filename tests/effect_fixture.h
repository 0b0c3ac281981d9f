// Shared helpers for tests that drive the effect object directly, as a host would.
#pragma once

#include <memory>
#include <vector>

#include "vst/brontel.h"

/// A host that answers 2400 to the version request and 0 to everything else.
inline VstIntPtr VSTCALLBACK testHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

inline std::unique_ptr<Brontel> makeEffect() {
    return std::make_unique<Brontel>(testHostCallback);
}

struct StereoBuffer {
    std::vector<float> left;
    std::vector<float> right;
    explicit StereoBuffer(size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
    size_t frames() const { return left.size(); }
};

/// Renders `input` in blocks whose lengths cycle through `blockLengths`.
inline StereoBuffer renderInBlocks(Brontel& effect, const StereoBuffer& input, const std::vector<int>& blockLengths) {
    StereoBuffer output(input.frames());
    size_t position = 0;
    for (size_t block = 0; position < input.frames(); ++block) {
        const size_t wanted = static_cast<size_t>(blockLengths[block % blockLengths.size()]);
        const size_t length = std::min(wanted, input.frames() - position);
        float* inputs[2] = {const_cast<float*>(input.left.data() + position),
                            const_cast<float*>(input.right.data() + position)};
        float* outputs[2] = {output.left.data() + position, output.right.data() + position};
        effect.processReplacing(inputs, outputs, static_cast<VstInt32>(length));
        position += length;
    }
    return output;
}
