// Lanes: the engine's maths written once for any number of doubles: `double` for
// the scalar twin, GCC vector types of 2, 4 or 8 doubles for the SSE2, AVX2 and
// AVX-512 files, which include these headers under their own instruction-set flags.
// Here: the vector types, their integer twins, splat, gather, lane masks, and the
// min and max that every width computes alike. Every lane performs the same IEEE
// operations in the same order (the tree is compiled with -ffp-contract=off, and
// nothing uses fused multiply-adds), so all widths give the same bits. Everything
// lives in an anonymous namespace: each instruction-set file gets its own copy, and
// no code compiled for a wide instruction set can be picked by the linker for
// another file. Real-time safe: no allocation, lock or library call.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// Every helper is inlined into the kernel loop: a call would pass wide vectors
// through memory.
#define OMBRELUX_LANE_INLINE inline __attribute__((always_inline))

namespace {

typedef double Double2 __attribute__((vector_size(16)));
typedef uint64_t Word2 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
typedef uint64_t Word4 __attribute__((vector_size(32)));
typedef double Double8 __attribute__((vector_size(64)));
typedef uint64_t Word8 __attribute__((vector_size(64)));

template <class D>
struct LaneInfo;
template <>
struct LaneInfo<double> {
    using Word = uint64_t;
    static constexpr int width = 1;
};
template <>
struct LaneInfo<Double2> {
    using Word = Word2;
    static constexpr int width = 2;
};
template <>
struct LaneInfo<Double4> {
    using Word = Word4;
    static constexpr int width = 4;
};
template <>
struct LaneInfo<Double8> {
    using Word = Word8;
    static constexpr int width = 8;
};

template <class D>
using WordOf = typename LaneInfo<D>::Word;

template <class D>
OMBRELUX_LANE_INLINE WordOf<D> bitsOf(D x) {
    if constexpr (LaneInfo<D>::width == 1)
        return __builtin_bit_cast(uint64_t, x);
    else
        return (WordOf<D>)x;
}

template <class D>
OMBRELUX_LANE_INLINE D doublesOf(WordOf<D> w) {
    if constexpr (LaneInfo<D>::width == 1)
        return __builtin_bit_cast(double, w);
    else
        return (D)w;
}

/// c in every lane (c - 0 keeps the sign of a zero).
template <class D>
OMBRELUX_LANE_INLINE D splat(double c) {
    if constexpr (LaneInfo<D>::width == 1)
        return c;
    else
        return c - D{};
}

template <class D>
OMBRELUX_LANE_INLINE D gather(const double* table, WordOf<D> index) {
    constexpr int width = LaneInfo<D>::width;
    if constexpr (width == 1) {
        return table[index];
    } else {
        D lanes;
#if defined(__AVX512F__)
        if constexpr (width % 8 == 0) {
            for (int k = 0; k < width; k += 8) {
                const __m512d part = _mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xFF,
                                                              _mm512_loadu_si512(reinterpret_cast<const char*>(&index) + 8 * k), table, 8);
                __builtin_memcpy(reinterpret_cast<char*>(&lanes) + 8 * k, &part, sizeof part);
            }
            return lanes;
        }
#endif
#if defined(__AVX2__)
        if constexpr (width % 4 == 0) {
            for (int k = 0; k < width; k += 4) {
                const __m256d part = _mm256_i64gather_pd(
                    table, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(reinterpret_cast<const char*>(&index) + 8 * k)), 8);
                __builtin_memcpy(reinterpret_cast<char*>(&lanes) + 8 * k, &part, sizeof part);
            }
            return lanes;
        }
#endif
        for (int k = 0; k < width; ++k) lanes[k] = table[index[k]];
        return lanes;
    }
}

/// Bit k set when lane k of the comparison result `m` is true; one instruction where
/// the instruction set has it, rather than taking the lanes out one by one.
template <class Mask>
OMBRELUX_LANE_INLINE unsigned laneBits(Mask m) {
#if defined(__AVX512F__)
    if constexpr (sizeof(Mask) == 64) return _mm512_test_epi64_mask((__m512i)m, (__m512i)m);
#endif
#if defined(__AVX__)
    if constexpr (sizeof(Mask) == 32) return static_cast<unsigned>(_mm256_movemask_pd((__m256d)m));
#endif
#if defined(__SSE2__)
    if constexpr (sizeof(Mask) == 16) return static_cast<unsigned>(_mm_movemask_pd((__m128d)m));
#endif
    unsigned bits = 0;
    for (unsigned k = 0; k < sizeof(Mask) / sizeof(int64_t); ++k) bits |= (m[k] != 0 ? 1u : 0u) << k;
    return bits;
}

template <class Mask>
OMBRELUX_LANE_INLINE bool allLanes(Mask m) {
    if constexpr (sizeof(Mask) <= sizeof(int64_t))
        return m != 0;
    else
        return laneBits(m) == (1u << (sizeof(Mask) / sizeof(int64_t))) - 1;
}

template <class Mask>
OMBRELUX_LANE_INLINE bool anyLane(Mask m) {
    if constexpr (sizeof(Mask) <= sizeof(int64_t))
        return m != 0;
    else
        return laneBits(m) != 0;
}

constexpr uint64_t kSignBit = 0x8000000000000000u;
constexpr uint64_t kMantissaBits = 0x000FFFFFFFFFFFFFu;
constexpr uint64_t kExponentOfOne = 0x3FF0000000000000u;
constexpr uint64_t kTopTwentyFractionBits = 0xFFFFFFFF00000000u;  // with sign and exponent
constexpr uint64_t kHalfOfTwentiethFractionBit = 0x0000000080000000u;
constexpr double kInfinity = __builtin_inf();
constexpr double kRoundingShift = 0x1.8p52;  // adding it rounds |v| < 2^51 to an integer
constexpr double kSplitter = 0x1p27 + 1.0;   // Veltkamp: hi keeps 26 bits, lo the rest

template <class D>
OMBRELUX_LANE_INLINE D magnitudeOf(D x) {
    return doublesOf<D>(bitsOf(x) & ~kSignBit);
}


/// a < b ? a : b, and a > b ? a : b: what x86's min and max instructions compute
/// (b when either is NaN), so every width gives the same lane values. AVX-512 does
/// as well with a compare and a masked move.
template <class D>
OMBRELUX_LANE_INLINE D lesserOf(D a, D b) {
#if defined(__AVX__)
    if constexpr (LaneInfo<D>::width == 4) return _mm256_min_pd(a, b);
#endif
#if defined(__SSE2__)
    if constexpr (LaneInfo<D>::width == 2) return _mm_min_pd(a, b);
#endif
    return a < b ? a : b;
}

template <class D>
OMBRELUX_LANE_INLINE D greaterOf(D a, D b) {
#if defined(__AVX__)
    if constexpr (LaneInfo<D>::width == 4) return _mm256_max_pd(a, b);
#endif
#if defined(__SSE2__)
    if constexpr (LaneInfo<D>::width == 2) return _mm_max_pd(a, b);
#endif
    return a > b ? a : b;
}

}  // namespace
