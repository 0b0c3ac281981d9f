// The fixed facts a host sees: identity, channel counts, program and parameter
// counts, latency.
#pragma once

#include "dsp/oversampling.h"
#include "vst/aeffect.h"

constexpr VstInt32 kUniqueId = fourCharCode('c', 'j', '9', '!');  // 0x636a3921
constexpr VstInt32 kNumInputs = 2;
constexpr VstInt32 kNumOutputs = 2;
constexpr VstInt32 kNumPrograms = 8;
constexpr VstInt32 kNumParams = 5;
constexpr VstInt32 kInitialDelay = kHistoryFrames;  // the span of the 16x kernel, in host frames
constexpr VstInt32 kVendorVersion = 1000;

constexpr const char* kEffectName = "Ombrelux";
constexpr const char* kProductString = "Ombrelux";
constexpr const char* kVendorString = "Quillvane";

static_assert(kUniqueId == 0x636a3921);
