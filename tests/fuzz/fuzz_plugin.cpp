// Drives the effect through its record the way a host does, in sequences that the
// fuzzer chooses: dispatcher requests with their texts and values, parameter and
// program changes, sample-rate changes, and process calls of any length, with
// input and output in separate or shared buffers. Text buffers are exactly as
// large as hosts make them and sample buffers exactly as long as the call says,
// so that AddressSanitizer sees any write or read past them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "vst/brontel.h"

namespace {

constexpr int kMostActions = 64;
constexpr int kMostFrames = 1024;
constexpr int kChannels = 2;

// Buffers as large as hosts pass for each text the effect writes, terminator
// included: 8 characters for parameter texts, and the record's limits.
constexpr std::size_t kParameterTextBytes = 9;
constexpr std::size_t kStructureBytes = 4096;  // for requests whose pointer is a structure

constexpr float kSpecialValues[] = {
    std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::denorm_min(),
    std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::max(),
    -0.0f,
    1e30f,
    -1.0f,
    2.0f,
};

VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

enum class Action { Dispatch, SetParameter, GetParameter, SetProgram, SetSampleRate, Process, kMaxValue = Process };

/// How big a buffer a host passes with each request, 0 for none.
std::size_t outputTextBytes(VstInt32 opcode) {
    switch (opcode) {
        case effGetParamLabel:
        case effGetParamDisplay:
        case effGetParamName:
            return kParameterTextBytes;
        case effGetProgramName:
        case effGetProgramNameIndexed:
            return kVstMaxProgNameLen;
        case effGetEffectName:
            return kVstMaxEffectNameLen;
        case effGetVendorString:
            return kVstMaxVendorStrLen;
        case effGetProductString:
            return kVstMaxProductStrLen;
        default:
            return 0;
    }
}

bool takesInputText(VstInt32 opcode) {
    return opcode == effSetProgramName || opcode == effCanDo || opcode == effString2Parameter;
}

class FuzzHost {
public:
    explicit FuzzHost(FuzzedDataProvider& in) : in_(in) { open(); }
    ~FuzzHost() { close(); }
    FuzzHost(const FuzzHost&) = delete;
    FuzzHost& operator=(const FuzzHost&) = delete;

    void act() {
        switch (in_.ConsumeEnum<Action>()) {
            case Action::Dispatch:
                dispatch();
                break;
            case Action::SetParameter:
                effect_->setParameter(effect_, index(), value());
                break;
            case Action::GetParameter:
                effect_->getParameter(effect_, index());
                break;
            case Action::SetProgram:
                effect_->dispatcher(effect_, effSetProgram, 0, in_.ConsumeIntegralInRange<VstIntPtr>(-1, 9), nullptr,
                                    0.0f);
                break;
            case Action::SetSampleRate:
                effect_->dispatcher(effect_, effSetSampleRate, 0, 0, nullptr, value());
                break;
            case Action::Process:
                process();
                break;
        }
    }

private:
    void open() {
        // What the entry point does, without its exported names.
        auto* brontel = new Brontel(hostCallback);
        effect_ = brontel->getAeffect();
        effect_->dispatcher(effect_, effOpen, 0, 0, nullptr, 0.0f);
    }

    void close() { effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f); }

    /// Mostly the valid range and just around it, sometimes anything.
    VstInt32 index() {
        return in_.ConsumeBool() ? in_.ConsumeIntegralInRange<VstInt32>(-2, 9) : in_.ConsumeIntegral<VstInt32>();
    }

    float value() {
        if (in_.ConsumeBool()) return in_.PickValueInArray(kSpecialValues);
        return in_.ConsumeFloatingPointInRange<float>(-2.0f, 2.0f);
    }

    void dispatch() {
        const auto opcode = in_.ConsumeIntegralInRange<VstInt32>(-1, 90);
        const VstInt32 idx = index();
        const auto value = in_.ConsumeIntegral<VstIntPtr>();
        const float opt = this->value();
        if (opcode == effClose) {
            close();
            open();
            return;
        }
        std::vector<char> text;
        if (takesInputText(opcode)) {
            const std::string input = in_.ConsumeRandomLengthString(512);
            text.assign(input.c_str(), input.c_str() + input.size() + 1);
        } else if (std::size_t bytes = outputTextBytes(opcode)) {
            text.assign(bytes, '\0');
        } else {
            text.assign(kStructureBytes, '\0');
        }
        const bool nullText = in_.ConsumeBool() && in_.ConsumeBool();
        // The one request whose value is a pointer gets a structure to point at, as
        // from a host; every other value is taken as it comes.
        std::vector<char> inputArrangement;
        VstIntPtr hostValue = value;
        if (opcode == effSetSpeakerArrangement) {
            inputArrangement.assign(kStructureBytes, '\0');
            hostValue = reinterpret_cast<VstIntPtr>(inputArrangement.data());
        }
        effect_->dispatcher(effect_, opcode, idx, hostValue, nullText ? nullptr : text.data(), opt);
    }

    void process() {
        const int frames = in_.ConsumeIntegralInRange<int>(-2, kMostFrames);
        const auto length = static_cast<std::size_t>(frames > 0 ? frames : 1);
        std::vector<std::vector<float>> inputs(kChannels, std::vector<float>(length));
        for (auto& channel : inputs) {
            for (float& sample : channel) {
                sample = in_.remaining_bytes() > 0 && in_.ConsumeBool() ? value() : 0.25f;
            }
        }
        const bool inPlace = in_.ConsumeBool();
        std::vector<std::vector<float>> outputs =
            inPlace ? std::vector<std::vector<float>>{}
                    : std::vector<std::vector<float>>(kChannels, std::vector<float>(length));
        auto& out = inPlace ? inputs : outputs;
        // The right channel may be left out on either side.
        float* in[kChannels] = {inputs[0].data(), in_.ConsumeBool() ? inputs[1].data() : nullptr};
        float* outPointers[kChannels] = {out[0].data(), in_.ConsumeBool() ? out[1].data() : nullptr};
        effect_->processReplacing(effect_, in, outPointers, frames);
    }

    FuzzedDataProvider& in_;
    AEffect* effect_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    FuzzHost host(in);
    for (int action = 0; action < kMostActions && in.remaining_bytes() > 0; ++action) host.act();
    return 0;
}
