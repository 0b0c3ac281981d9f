// Each kernel alone, and the floor they are measured against: 512 pairs of 4-wide
// multiply and add from L1 with independent accumulators, the linear filter work
// of one stereo frame at the best the SSE unit can do.
#include <benchmark/benchmark.h>
#include <pmmintrin.h>

#include <cmath>
#include <random>

#include "bench_names.h"
#include "dsp/filter_kernels.h"
#include "dsp/kernel.h"
#include "dsp/oversampling.h"
#include "dsp/platform.h"
#include "dsp/shaper_state.h"
#include "dsp/shapers.h"

namespace {

struct KernelData {
    AlignedFloatBlock history = allocateAlignedFloats(2 * kHistoryFrames);
    AlignedFloatBlock oversampled = allocateAlignedFloats(2 * kOversampledLength);
    AlignedFloatBlock tables = allocateAlignedFloats(kUpsampleTableLength + kDownsampleTableLength);
    AlignedFloatBlock frame = allocateAlignedFloats(2 * kOversampling);
    KernelData() {
        buildUpsampleTable(tables.get());
        buildDownsampleTable(tables.get() + kUpsampleTableLength);
        std::mt19937 random(5);
        std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
        for (int i = 0; i < 2 * kHistoryFrames; ++i) history[i] = sample(random);
        for (int i = 0; i < 2 * kOversampledLength; ++i) oversampled[i] = sample(random);
    }
    const float* downsampleWindow() const { return tables.get() + kUpsampleTableLength + 16 * 5; }
};

void sseFloor(benchmark::State& state) {
    KernelData data;
    constexpr int kPairs = 512;
    constexpr int kAccumulators = 8;
    const float* a = data.tables.get();
    const float* b = a + 4 * kPairs;  // 2 x 8 KiB: both stay in L1
    for (auto _ : state) {
        __m128 sum[kAccumulators];
        for (__m128& s : sum) s = _mm_setzero_ps();
        for (int i = 0; i < 4 * kPairs; i += 4 * kAccumulators)
            for (int k = 0; k < kAccumulators; ++k)
                sum[k] = _mm_add_ps(sum[k], _mm_mul_ps(_mm_load_ps(a + i + 4 * k), _mm_load_ps(b + i + 4 * k)));
        for (__m128& s : sum) benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(sseFloor)->Name(kSseFloorName);

template <auto upsample>
void upsampleFrame(benchmark::State& state) {
    KernelData data;
    for (auto _ : state) {
        upsample(data.history.get(), data.history.get() + kHistoryFrames, data.tables.get() + 1024 + 4,
                 data.frame.get(), data.frame.get() + kOversampling);
        benchmark::DoNotOptimize(data.frame.get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_TEMPLATE(upsampleFrame, upsampleFrameScalar)->Name("kernel/upsample_frame_scalar");
BENCHMARK_TEMPLATE(upsampleFrame, upsampleFrameSse3)->Name("kernel/upsample_frame_sse3");

template <auto decimate>
void decimateFrame(benchmark::State& state) {
    KernelData data;
    float left = 0.0f, right = 0.0f;
    for (auto _ : state) {
        decimate(data.oversampled.get(), data.oversampled.get() + kOversampledLength, data.downsampleWindow(), left,
                 right);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
}
BENCHMARK_TEMPLATE(decimateFrame, decimateFrameScalar)->Name("kernel/decimate_frame_scalar");
BENCHMARK_TEMPLATE(decimateFrame, decimateFrameSse3)->Name("kernel/decimate_frame_sse3");

// One call per frame, on a fresh copy of the frame so the state sees a real signal.
template <typename Call>
void shaperFrame(benchmark::State& state, Call call) {
    KernelData data;
    ShaperState shaperState{};
    float block[2 * kOversampling];
    for (auto _ : state) {
        for (int i = 0; i < 2 * kOversampling; ++i) block[i] = data.oversampled[i];
        call(shaperState, block, block + kOversampling);
        benchmark::DoNotOptimize(block);
    }
}

void shapeStandardFrame(benchmark::State& state) {
    shaperFrame(state, [](ShaperState& s, float* l, float* r) {
        shapeStandard(s.doubles, 500.0f, 0.4f, 0.5f, l, r, 0.3f, 1.0f);
    });
}
void shapeTubeFrame(benchmark::State& state) {
    shaperFrame(state, [](ShaperState& s, float* l, float* r) {
        shapeTube(s.doubles, 0.3f, 0.4f, 0.5f, l, r, 0.3f, s.words, 1.0f);
    });
}
void shapeFrizzFrame(benchmark::State& state) {
    shaperFrame(state, [](ShaperState& s, float* l, float* r) {
        shapeFrizz(s.doubles, 500.0f, 0.4f, 0.5f, l, r, s.words, 0.3f, 1.0f);
    });
}
void shapeWaterFrame(benchmark::State& state) {
    shaperFrame(state, [](ShaperState& s, float* l, float* r) {
        shapeWater(s.doubles, 50.0f, 0.4f, 0.5f, l, r, s.words, 0.3f);
    });
}
BENCHMARK(shapeStandardFrame)->Name("kernel/shape_standard_frame");
BENCHMARK(shapeTubeFrame)->Name("kernel/shape_tube_frame");
BENCHMARK(shapeFrizzFrame)->Name("kernel/shape_frizz_frame");
BENCHMARK(shapeWaterFrame)->Name("kernel/shape_water_frame");

}  // namespace
