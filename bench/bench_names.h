// Benchmark names that the ratio report looks up: an effect case is named
// prefix + pow and sin set + "/" + mode, e.g. "effect/avx2/Tube".
#pragma once

#include <array>

#include "dsp/pow_sin.h"

constexpr const char* kEffectPrefix = "effect/";
constexpr const char* kSilencePrefix = "silence_after_loud/";
constexpr const char* kSilenceAfterResumePrefix = "silence_60s_after_resume/";
constexpr const char* kInterleavedPrefix = "interleaved/";  // "interleaved/all": every effect case, block by block
constexpr const char* kLinearChainName = "linear_chain";
constexpr const char* kSseFloorName = "sse_floor/512_multiply_add_pairs";
constexpr const char* kStagePrefix = "stage/";  // + set + "/" + mode + "/" + stage
constexpr const char* kStageNames[] = {"1_smooth_upsample", "2_vector_maths", "3_recurrences", "4_decimation",
                                       "copy"};
constexpr const char* kTwoPoleFloorName = "floor/two_pole_chain_frame";
constexpr int kPowSinElements = 32;  // elements per iteration of the pow and sin benchmarks: one frame

/// Every set of pow and sin kernels, narrowest first: the report's columns.
inline std::array<const PowSinKernelSet*, 4> benchedPowSinSets() {
    return {&scalarPowSinKernels(), &sse2PowSinKernels(), &avx2PowSinKernels(), &avx512PowSinKernels()};
}
