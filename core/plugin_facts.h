// The fixed facts every format shows a host: identity, version, channel counts,
// program and parameter counts, latency.
#pragma once

#include <cstdint>

#include "dsp/oversampling.h"

constexpr int32_t kNumInputs = 2;
constexpr int32_t kNumOutputs = 2;
constexpr int32_t kNumPrograms = 8;
constexpr int32_t kNumParams = 5;
constexpr int32_t kInitialDelay = kHistoryFrames;  // the span of the 16x kernel, in host frames

constexpr int32_t kVersionMajor = 1;
constexpr int32_t kVersionMinor = 0;
constexpr int32_t kVersionMicro = 0;
/// The version as one number, 1.0.0 being 1000.
constexpr int32_t kVendorVersion = kVersionMajor * 1000 + kVersionMinor * 100 + kVersionMicro * 10;

constexpr const char* kEffectName = "Ombrelux";
constexpr const char* kProductString = "Ombrelux";
constexpr const char* kVendorString = "Quillvane";
// Where users reach the maintainers. Placeholders until the project is published.
constexpr const char* kVendorEmail = "ombrelux@quillvane.org";
constexpr const char* kVendorHomepage = "https://quillvane.org/ombrelux";

static_assert(kVendorVersion == 1000);
