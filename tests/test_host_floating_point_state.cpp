// Hosts call us with their own floating-point state: some toolchains unmask
// floating-point exceptions, some hosts round another way, and Windows starts
// threads with the x87 unit at 53 bits. The effect must sound the same, never trap,
// and hand the state back exactly as it found it, exception flags included.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>

#include "effect_fixture.h"
#include "tests/support/same_bits.h"

namespace {

// MXCSR: exception masks in bits 7 to 12, rounding in bits 13 and 14.
constexpr unsigned kSseDefault = 0x1F80;  // all masked, to nearest, no flag raised
constexpr unsigned kSseUnmaskInvalidDivideOverflow = 0x0080 | 0x0200 | 0x0400;
constexpr unsigned kSseTowardZero = 0x6000;
// x87 control word: exception masks in bits 0 to 5, precision in 8 and 9, rounding in 10 and 11.
constexpr unsigned short kX87Default = 0x037F;  // all masked, 64-bit precision, to nearest
constexpr unsigned short kX87UnmaskInvalidDivideOverflow = 0x01 | 0x04 | 0x08;
constexpr unsigned short kX87PrecisionBits = 0x0300;
constexpr unsigned short kX87Precision53 = 0x0200;
constexpr unsigned short kX87TowardZero = 0x0C00;

struct FloatingPointState {
    unsigned sse;
    unsigned short x87Control;
    unsigned short x87Status;  // exception flags in bits 0 to 5

    bool operator==(const FloatingPointState&) const = default;
};

void PrintTo(const FloatingPointState& s, std::ostream* os) {
    char text[64];
    std::snprintf(text, sizeof text, "MXCSR 0x%04x, x87 control 0x%04x status 0x%04x", s.sse, s.x87Control,
                  s.x87Status);
    *os << text;
}

// The state the host's thread runs in: what a hostile host sets, or the default.
const FloatingPointState kHostile{
    (kSseDefault & ~kSseUnmaskInvalidDivideOverflow) | kSseTowardZero,
    static_cast<unsigned short>(((kX87Default & ~kX87UnmaskInvalidDivideOverflow) & ~kX87PrecisionBits) |
                                kX87Precision53 | kX87TowardZero),
    0};
const FloatingPointState kDefault{kSseDefault, kX87Default, 0};

FloatingPointState currentState() {
    FloatingPointState state{_mm_getcsr(), 0, 0};
    __asm__ volatile("fnstcw %0" : "=m"(state.x87Control));
    __asm__ volatile("fnstsw %0" : "=m"(state.x87Status));
    return state;
}

/// Loads the control words and clears every exception flag.
void enterState(const FloatingPointState& state) {
    _mm_setcsr(state.sse);
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(state.x87Control));
}

/// Music with a NaN, +inf and -inf in it.
StereoBuffer inputWithNonFiniteSamples() {
    StereoBuffer input(3000);
    for (size_t t = 0; t < input.frames(); ++t) {
        input.left[t] = 0.6f * static_cast<float>(std::sin(0.031 * static_cast<double>(t)));
        input.right[t] = 0.4f * static_cast<float>(std::sin(0.0077 * static_cast<double>(t)));
    }
    input.left[500] = std::numeric_limits<float>::quiet_NaN();
    input.right[1200] = std::numeric_limits<float>::infinity();
    input.left[2000] = -std::numeric_limits<float>::infinity();
    return input;
}

struct HostThreadRun {
    std::vector<StereoBuffer> outputs;  // one per factory program
    std::vector<FloatingPointState> afterEachCall;
};

/// On a thread that starts in `state`, as a host's audio thread would: makes an effect
/// (its tables are built there too), then renders `input` through every factory
/// program. A trap ends the test program with SIGFPE.
HostThreadRun renderOnHostThread(const FloatingPointState& state, const StereoBuffer& input) {
    HostThreadRun run;
    std::thread host([&] {
        enterState(state);
        auto effect = makeEffect();
        run.afterEachCall.push_back(currentState());
        for (VstInt32 program = 0; program < kNumPrograms; ++program) {
            effect->setProgram(program);
            run.afterEachCall.push_back(currentState());
            run.outputs.push_back(renderInBlocks(*effect, input, {512, 37, 1}));
            run.afterEachCall.push_back(currentState());
        }
        enterState(kDefault);
    });
    host.join();
    return run;
}

TEST(HostFloatingPointState, TrappingRoundingTowardZeroHostGetsTheSameOutputAndItsStateBack) {
    const StereoBuffer input = inputWithNonFiniteSamples();
    const HostThreadRun reference = renderOnHostThread(kDefault, input);
    const HostThreadRun hostile = renderOnHostThread(kHostile, input);

    for (const FloatingPointState& state : reference.afterEachCall) ASSERT_EQ(state, kDefault);
    for (const FloatingPointState& state : hostile.afterEachCall) ASSERT_EQ(state, kHostile);
    ASSERT_EQ(hostile.outputs.size(), static_cast<size_t>(kNumPrograms));
    for (VstInt32 program = 0; program < kNumPrograms; ++program) {
        const StereoBuffer& expected = reference.outputs[static_cast<size_t>(program)];
        const StereoBuffer& actual = hostile.outputs[static_cast<size_t>(program)];
        EXPECT_TRUE(bitIdentical(expected.left, actual.left) && bitIdentical(expected.right, actual.right))
            << "program " << program;
    }
}

}  // namespace
