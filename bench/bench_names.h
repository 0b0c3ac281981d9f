// Benchmark names that the ratio report looks up.
#pragma once

constexpr const char* kEffectPrefix = "effect/";
constexpr const char* kSilencePrefix = "silence_after_loud/";
constexpr const char* kLinearChainName = "linear_chain";
constexpr const char* kSseFloorName = "sse_floor/512_multiply_add_pairs";
