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

/// The VST unique ID, the characters 'cj9!'. Hosts store it in sessions: it never changes.
constexpr int32_t kUniqueId = 0x636a3921;
/// The LV2 URI. Sessions store it: it never changes.
constexpr const char* kPluginUri = "urn:quillvane:ombrelux";
/// Factory preset URIs are this followed by a slug of the program's name.
constexpr const char* kPresetUriPrefix = "urn:quillvane:ombrelux:preset:";

static_assert(kVendorVersion == 1000);
