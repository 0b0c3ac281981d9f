// Every instruction set's pow and sin give the scalar twin's bits, on random and
// edge arguments, for any count and in place. (Their accuracy against MPFR is
// measured by tests/maths/pow_sin_accuracy.cpp.)
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "dsp/pow_sin.h"
#include "tests/effect_fixture.h"

namespace {

// Checks each kernel set's pow and sin against powScalar and sinScalar bit for bit, with no
// tolerance. Argument arrays drawn from fixed seeds go through the scalar function one element at
// a time and through the set in one call, then through the set again with the output written over
// its input. A further test pins a set, renders the whole effect under it and compares the sound
// with a scalar run, so the pin has to be released afterwards. The table of special values at the
// end is checked on the scalar functions alone.
struct KernelCase {
    const char* name;
    const PowSinKernelSet& (*set)();
};

class PowSinKernels : public ::testing::TestWithParam<KernelCase> {
protected:
    // A skip in SetUp keeps the test body from running, so instructions the CPU lacks are not
    // executed and the case is reported as skipped, not passed.
    void SetUp() override {
        if (!cpuRunsPowSinKernels(GetParam().set())) GTEST_SKIP() << "this CPU does not run " << GetParam().name;
    }
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Built once, on the first call. The large integers matter for a negative base: 0x1p52 + 1 is odd
// and keeps the sign, 0x1p53 is even and drops it. -kNan adds a NaN with the other sign bit.
const std::vector<double>& edgeValues() {
    static const std::vector<double> values = {
        0.0, -0.0, 1.0, -1.0, 0.5, -2.0, 3.0, -3.0, 0x1p-1074, -0x1p-1074, 0x1p-1022, 0x1.fffffffffffffp-1023,
        1e-4, 9.999999747378752e-05, 10.0, 0.15, 1e15, 0x1p50, -0x1p50, 0x1.0000000000001p50, 1e22, 1e300,
        1.7976931348623157e308, 0x1p53, 0x1p52 + 1, 1 - 0x1p-53, 1 + 0x1p-52, 709.78, -745.2, 1e8 * M_PI,
        kInf, -kInf, kNan, -kNan};
    return values;
}

// Arguments of every kind, in an order that mixes them within each vector.
std::vector<double> mixedArguments(uint64_t seed, int count) {
    std::mt19937_64 random(seed);
    std::vector<double> v;
    for (int i = 0; i < count; ++i) {
        switch (random() % 6) {
            // Any 64-bit pattern can come up here, including subnormals and NaNs with arbitrary
            // payloads.
            case 0: v.push_back(std::bit_cast<double>(random())); break;
            case 1: v.push_back(edgeValues()[random() % edgeValues().size()]); break;
            case 2: v.push_back(std::uniform_real_distribution<double>(-10.0, 10.0)(random)); break;
            // Positive values spread evenly over the logarithm, from about 6e-6 to 1.6e15.
            case 3: v.push_back(std::exp(std::uniform_real_distribution<double>(-12.0, 35.0)(random))); break;
            case 4: v.push_back(std::uniform_real_distribution<double>(0.15, 1.0)(random)); break;
            // The exponent runs from -20 to 99, so the values reach from 2^-20 to about 2^100.
            default: v.push_back(std::ldexp(std::uniform_real_distribution<double>(1.0, 2.0)(random),
                                            static_cast<int>(random() % 120) - 20));
        }
    }
    return v;
}

// Comparing bits tells -0.0 from 0.0 and lets equal NaNs match, neither of which == does. It gives
// up after ten mismatches, so a broken kernel does not flood the log.
void expectSameBits(const std::vector<double>& expected, const std::vector<double>& actual, const char* what) {
    ASSERT_EQ(expected.size(), actual.size());
    int mismatches = 0;
    for (size_t i = 0; i < expected.size() && mismatches < 10; ++i) {
        if (std::bit_cast<uint64_t>(expected[i]) != std::bit_cast<uint64_t>(actual[i])) {
            ADD_FAILURE() << what << " element " << i << ": scalar " << expected[i] << ", vector " << actual[i];
            ++mismatches;
        }
    }
}

TEST_P(PowSinKernels, PowGivesTheScalarTwinsBits) {
    // Counts below 8 do not fill a vector of eight doubles, and 100003 leaves a remainder of 3
    // after groups of 8 or 4 and of 1 after pairs.
    for (int count : {1, 3, 7, 8, 32, 100003}) {
        // Different seeds keep the exponents from being a copy of the bases.
        const std::vector<double> base = mixedArguments(1 + count, count);
        const std::vector<double> exponent = mixedArguments(2 + count, count);
        std::vector<double> expected(count), actual(count);
        for (int i = 0; i < count; ++i) expected[i] = powScalar(base[i], exponent[i]);
        GetParam().set().pow(base.data(), exponent.data(), actual.data(), count);
        expectSameBits(expected, actual, "pow");
        // Works on a copy, because base must stay intact. A kernel that overwrote an element
        // before reading it would differ from expected here.
        std::vector<double> inPlace = base;
        GetParam().set().pow(inPlace.data(), exponent.data(), inPlace.data(), count);
        expectSameBits(expected, inPlace, "pow in place");
    }
}

TEST_P(PowSinKernels, SinGivesTheScalarTwinsBits) {
    for (int count : {1, 5, 8, 32, 100003}) {
        const std::vector<double> x = mixedArguments(3 + count, count);
        std::vector<double> expected(count), actual(count);
        for (int i = 0; i < count; ++i) expected[i] = sinScalar(x[i]);
        GetParam().set().sin(x.data(), actual.data(), count);
        expectSameBits(expected, actual, "sin");
        std::vector<double> inPlace = x;
        GetParam().set().sin(inPlace.data(), inPlace.data(), count);
        expectSameBits(expected, inPlace, "sin in place");
    }
}

// The whole effect, every program, gives the same bits whichever set it uses.
TEST_P(PowSinKernels, EveryProgramSoundsTheSameAsWithTheScalarTwin) {
    // The destructor also runs when an ASSERT below returns early, so no pin leaks into later
    // tests.
    struct Unpin {
        ~Unpin() { pinPowSinKernels(nullptr); }
    } unpin;
    StereoBuffer input(3000);
    std::mt19937 random(9);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (size_t i = 0; i < input.frames(); ++i) {
        const float tone = 0.8f * std::sin(0.05f * static_cast<float>(i));
        input.left[i] = tone + 0.1f * sample(random);
        input.right[i] = i < 1500 ? 0.0f : tone;  // silence, then the tone
    }
    for (int program = 0; program < 8; ++program) {
        StereoBuffer outputs[2];
        for (int k = 0; k < 2; ++k) {
            // Pinned before the effect is made, so construction, resume and rendering all happen
            // under the same set.
            pinPowSinKernels(k == 0 ? &scalarPowSinKernels() : &GetParam().set());
            auto effect = makeEffect();
            effect->setProgram(program);
            effect->resume();
            outputs[k] = renderInBlocks(*effect, input, {512, 77});
        }
        for (size_t i = 0; i < input.frames(); ++i) {
            ASSERT_EQ(std::bit_cast<uint32_t>(outputs[0].left[i]), std::bit_cast<uint32_t>(outputs[1].left[i]))
                << "program " << program << " frame " << i;
            ASSERT_EQ(std::bit_cast<uint32_t>(outputs[0].right[i]), std::bit_cast<uint32_t>(outputs[1].right[i]))
                << "program " << program << " frame " << i;
        }
    }
}

// The scalar set is listed too: its array functions are checked against the single-value ones, and
// its effect test shows that two identical runs agree.
INSTANTIATE_TEST_SUITE_P(EveryInstructionSet, PowSinKernels,
                         ::testing::Values(KernelCase{"scalar", scalarPowSinKernels},
                                           KernelCase{"sse2", sse2PowSinKernels},
                                           KernelCase{"avx2", avx2PowSinKernels},
                                           KernelCase{"avx512", avx512PowSinKernels}),
                         [](const auto& info) { return std::string(info.param.name); });

// C99's values where no ulp distance applies, which the shapers rely on.
TEST(PowSinSpecialValues, FollowC99) {
    struct PowCase {
        double x, y, expected;
    };
    // Odd integer exponents carry the base's sign: -0.0 to the power -3 is -inf, to the power -2
    // it is +inf. Likewise -10 to the power 401 overflows to -inf, while 1.0 / 3 is no integer, so
    // -8 gives NaN.
    const PowCase powCases[] = {
        {-0.0, -3.0, -kInf}, {0.0, -3.0, kInf}, {-0.0, -2.0, kInf}, {-0.0, 3.0, -0.0}, {-0.0, 2.5, 0.0},
        {-1.0, kInf, 1.0},   {1.0, kNan, 1.0},  {kNan, 0.0, 1.0},   {-2.0, 0.5, kNan}, {0.5, -kInf, kInf},
        {2.0, -kInf, 0.0},   {0.5, kInf, 0.0},  {2.0, kInf, kInf},  {-kInf, -3.0, -0.0}, {-kInf, 3.0, -kInf},
        {-kInf, 2.0, kInf},  {kInf, -1.0, 0.0}, {kNan, 1.0, kNan},  {-8.0, 1.0 / 3, kNan}, {10.0, 400.0, kInf},
        {-10.0, 401.0, -kInf}, {10.0, -400.0, 0.0},
    };
    for (const PowCase& c : powCases) {
        const double r = powScalar(c.x, c.y);
        // A NaN's sign and payload are left open; other results must match in every bit, or 0.0
        // would pass for -0.0.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(r)) << "pow(" << c.x << ", " << c.y << ")";
        } else {
            EXPECT_EQ(std::bit_cast<uint64_t>(r), std::bit_cast<uint64_t>(c.expected)) << "pow(" << c.x << ", " << c.y << ")";
        }
    }
    EXPECT_EQ(std::bit_cast<uint64_t>(sinScalar(-0.0)), std::bit_cast<uint64_t>(-0.0));
    EXPECT_EQ(cosScalar(-0.0), 1.0);
    for (double x : {kInf, -kInf, kNan}) {
        EXPECT_TRUE(std::isnan(sinScalar(x)));
        EXPECT_TRUE(std::isnan(cosScalar(x)));
    }
}

}  // namespace
