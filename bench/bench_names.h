// Benchmark names that the ratio report looks up.
#pragma once

constexpr const char* kEffectPrefix = "effect/";
constexpr const char* kSilencePrefix = "silence_after_loud/";
constexpr const char* kLinearChainName = "linear_chain";
constexpr const char* kSseFloorName = "sse_floor/512_multiply_add_pairs";
constexpr const char* kSilenceAfterResumeName = "silence_60s_after_resume/Water";
constexpr int kPowSinElements = 32;  // elements per iteration of the pow and sin benchmarks: one frame
