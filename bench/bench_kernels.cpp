// Each kernel alone, and the floor they are measured against: 512 pairs of 4-wide
// multiply and add from L1 with independent accumulators, the linear filter work
// of one stereo frame at the best the SSE unit can do.
#include <benchmark/benchmark.h>
#include <pmmintrin.h>

#include <cmath>
#include <random>
#include <string>

#include "bench_names.h"
#include "dsp/filter_kernels.h"
#include "dsp/kernel.h"
#include "dsp/oversampling.h"
#include "dsp/platform.h"
#include "dsp/shaper_state.h"
#include "dsp/shapers.h"

namespace {

// The inputs the kernels read, built before the timed loop starts, so neither the table building
// nor the random fill is measured. The fixed seed gives every instruction set the same samples,
// which keeps their times comparable. The constructor does not fill frame, because it only
// receives output.
struct KernelData {
    AlignedFloatBlock history = allocateAlignedFloats(kHistoryLength);
    AlignedFloatBlock ring = allocateAlignedFloats(2 * kRingHalfLength);
    // One block holds both tables, upsampling first, so the downsampling table starts at offset
    // kUpsampleTableLength. The SSE floor also reads this block as plain data.
    AlignedFloatBlock tables = allocateAlignedFloats(kUpsampleTableLength + kDownsampleTableLength);
    AlignedFloatBlock frame = allocateAlignedFloats(2 * kOversampling);
    KernelData() {
        buildUpsampleTable(tables.get());
        buildDownsampleTable(tables.get() + kUpsampleTableLength);
        std::mt19937 random(5);
        std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
        for (int i = 0; i < kHistoryLength; ++i) history[i] = sample(random);
        for (int i = 0; i < 2 * kRingHalfLength; ++i) ring[i] = sample(random);
    }
};

void sseFloor(benchmark::State& state) {
    KernelData data;
    // Each iteration reads 4 * 512 floats through a and as many through b, so the tables together
    // must hold at least 4096 floats. The aligned loads need 16-byte alignment.
    constexpr int kPairs = 512;
    constexpr int kAccumulators = 8;
    const float* a = data.tables.get();
    const float* b = a + 4 * kPairs;  // 2 x 8 KiB: both stay in L1
    for (auto _ : state) {
        // Each sum depends only on its own previous add, so the eight chains can overlap. With a
        // single sum every add would wait for the one before, and the loop would time the add's
        // latency instead of its throughput. The outer loop steps 32 floats, so 2048 / 32 = 64
        // rounds of 8 pairs make the 512.
        __m128 sum[kAccumulators];
        for (__m128& s : sum) s = _mm_setzero_ps();
        for (int i = 0; i < 4 * kPairs; i += 4 * kAccumulators)
            for (int k = 0; k < kAccumulators; ++k)
                sum[k] = _mm_add_ps(sum[k], _mm_mul_ps(_mm_load_ps(a + i + 4 * k), _mm_load_ps(b + i + 4 * k)));
        // Without a use of the sums the compiler could drop the whole loop.
        for (__m128& s : sum) benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(sseFloor)->Name(kSseFloorName);

// Per frame, for each instruction set; the decimator in full batches.
void upsampleFrame(benchmark::State& state, const FilterKernelSet& kernels) {
    KernelData data;
    for (auto _ : state) {
        // Left output fills the first kOversampling floats of frame, right output the rest.
        kernels.upsampleFrame(data.history.get(), data.tables.get() + 1024 + 4, data.frame.get(),
                              data.frame.get() + kOversampling);
        benchmark::DoNotOptimize(data.frame.get());
        // Forces the writes behind the pointer to count as seen, so they cannot be optimized away
        // between iterations.
        benchmark::ClobberMemory();
    }
}

void decimateFrames(benchmark::State& state, const FilterKernelSet& kernels) {
    KernelData data;
    float left[kDecimationBatch], right[kDecimationBatch];
    const float* downsampleTable = data.tables.get() + kUpsampleTableLength;
    for (auto _ : state) {
        kernels.decimateFrames(data.ring.get(), data.ring.get() + kRingHalfLength, downsampleTable, 8,
                               kDecimationBatch, left, right);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    // One iteration is a whole batch, so the reported time covers kDecimationBatch frames while
    // the item rate counts single frames.
    state.SetItemsProcessed(state.iterations() * kDecimationBatch);
}

int registerFilterKernelBenchmarks() {
    const FilterKernelSet* sets[] = {&scalarFilterKernels(), &sse3FilterKernels(), &avxFilterKernels()};
    for (const FilterKernelSet* kernels : sets) {
        // Running the AVX kernels on a CPU without AVX would stop the program with an illegal
        // instruction, so they are not even registered there.
        if (kernels == &avxFilterKernels() && !cpuSupportsAvx()) continue;
        // The lambda runs long after this loop has ended, so it captures the pointer by value.
        benchmark::RegisterBenchmark((std::string("kernel/upsample_frame_") + kernels->name).c_str(),
                                     [kernels](benchmark::State& s) { upsampleFrame(s, *kernels); });
        benchmark::RegisterBenchmark((std::string("kernel/decimate_4_frames_") + kernels->name).c_str(),
                                     [kernels](benchmark::State& s) { decimateFrames(s, *kernels); });
    }
    return 0;
}

// Initializing this constant registers the cases before main runs them; the value itself is not
// used.
const int registeredFilterKernels = registerFilterKernelBenchmarks();

// One call per frame, on a fresh copy of the frame so the state sees a real signal.
template <typename Call>
void shaperFrame(benchmark::State& state, Call call) {
    // The shaper state lives outside the timed loop and carries over from frame to frame, while
    // the input samples are the same every time.
    KernelData data;
    ShaperState shaperState{};
    float block[2 * kOversampling];
    for (auto _ : state) {
        // This copy is timed along with the shaper, so every shaper figure includes it.
        for (int i = 0; i < 2 * kOversampling; ++i) block[i] = data.ring[i];
        call(shaperState, block, block + kOversampling);
        benchmark::DoNotOptimize(block);
    }
}

void shapeStandardFrame(benchmark::State& state) {
    shaperFrame(state, [](ShaperState& s, float* l, float* r) {
        shapeStandard(ShaperControls{500.0f, 0.4f, 0.5f, 0.3f, 1.0f}, l, r, s.standard);
    });
}
void shapeTubeFrame(benchmark::State& state) {
    shaperFrame(state, [](ShaperState& s, float* l, float* r) {
        shapeTube(ShaperControls{0.3f, 0.4f, 0.5f, 0.3f, 1.0f}, l, r, s.tube);
    });
}
// The drive's values kept from frame to frame, as the render loop keeps them.
void shapeTubeFrameKept(benchmark::State& state) {
    // Declared outside the timed loop so that it survives between calls. The controls equal those
    // of shapeTubeFrame, so the difference between the two times shows what keeping the values
    // saves.
    TubeDriveValues kept;
    shaperFrame(state, [&kept](ShaperState& s, float* l, float* r) {
        shapeTube(ShaperControls{0.3f, 0.4f, 0.5f, 0.3f, 1.0f}, l, r, s.tube, kept);
    });
}
void shapeFrizzFrame(benchmark::State& state) {
    shaperFrame(state, [](ShaperState& s, float* l, float* r) {
        shapeFrizz(ShaperControls{500.0f, 0.4f, 0.5f, 0.3f, 1.0f}, l, r, s.frizz);
    });
}
void shapeWaterFrame(benchmark::State& state) {
    shaperFrame(state, [](ShaperState& s, float* l, float* r) {
        shapeWater(ShaperControls{50.0f, 0.4f, 0.5f, 0.3f, 1.0f}, l, r, s.water);
    });
}
// The ratio report looks up none of these names, so their times appear only in the benchmark
// library's own console output.
BENCHMARK(shapeStandardFrame)->Name("kernel/shape_standard_frame");
BENCHMARK(shapeTubeFrame)->Name("kernel/shape_tube_frame");
BENCHMARK(shapeTubeFrameKept)->Name("kernel/shape_tube_frame_kept");
BENCHMARK(shapeFrizzFrame)->Name("kernel/shape_frizz_frame");
BENCHMARK(shapeWaterFrame)->Name("kernel/shape_water_frame");

}  // namespace
