// The effect object as the host sees it through its operations: start-up state,
// sample rate, parameters and programs.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "effect_fixture.h"

namespace {

// Each test builds a fresh effect, drives it through the calls a host makes, and compares what
// those calls report with the inner state reachable through engineState and programRecord. One
// parameter value shows up in several places: raw in the current program's record, mapped in a
// smoother target or shaper number, and as text from the display call. Value tables feed the
// parameterized tests and put NaN, negative and oversized inputs beside ordinary ones. Where a
// text must stay untouched or end at a given byte, the buffer is first filled with 'x' so that
// written bytes stand out.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// The 'x' fill means the string ends where getParameterDisplay put its terminator. An empty result
// therefore proves that a terminator was written to the first byte, not that the call did nothing.
std::string displayOf(Brontel& effect, VstInt32 index) {
    char text[32];
    std::memset(text, 'x', sizeof text);
    effect.getParameterDisplay(index, text);
    return text;
}

TEST(BrontelStart, StartsOnMildSaturationWithTheMasterGlidingDown) {
    auto effect = makeEffect();
    const OversamplingEngine& engine = effect->engineState();
    EXPECT_EQ(effect->getProgram(), 0);
    char name[kVstMaxProgNameLen];
    effect->getProgramName(name);
    EXPECT_STREQ(name, "Mild Saturation");

    // In index order: Type, Gain, Edge, Bias, Master. The comparison is exact because the raw
    // values are reported back, not recomputed from the mapped targets.
    const float expected[kNumParams] = {0.0f, 0.16f, 0.14f, 0.5f, 0.8f};
    for (VstInt32 i = 0; i < kNumParams; ++i) EXPECT_EQ(effect->getParameter(i), expected[i]) << "index " << i;

    // Master 0.8 maps to 10^(-3 * (1 - 0.7 / 0.9)) = 10^(-2/3), about 0.215. Both smoother stages
    // start there while the target is the lower 0.03125, so the level glides down once rendering
    // begins. The other controls start on their targets.
    const float programLevel = static_cast<float>(std::pow(10.0, -2.0 / 3.0));
    EXPECT_FLOAT_EQ(engine.controls[kSmoothedMaster].stage1, programLevel);
    EXPECT_FLOAT_EQ(engine.controls[kSmoothedMaster].stage2, programLevel);
    EXPECT_EQ(engine.controls[kSmoothedMaster].target.load(), 0.03125f);
    EXPECT_EQ(engine.controls[kSmoothedGain].stage1, engine.controls[kSmoothedGain].target.load());
    EXPECT_EQ(engine.controls[kSmoothedGain].stage2, engine.controls[kSmoothedGain].target.load());
    EXPECT_EQ(engine.controls[kSmoothedEdge].stage2, engine.controls[kSmoothedEdge].target.load());
    EXPECT_EQ(engine.controls[kSmoothedBias].stage2, engine.controls[kSmoothedBias].target.load());
    EXPECT_EQ(engine.rateFactor.load(), 1.0f);
    EXPECT_GT(1.0 / engine.kernelGain, 17.0);
}

// A resume must reset the write position but leave the smoother stages as they are, and doing it
// again must change nothing further. Both effects first get the same edit and the same 100 frames,
// so the number of resumes is the one difference between them.
TEST(BrontelStart, ResumeTwiceEqualsResumeOnceAndKeepsTheSmoothers) {
    StereoBuffer loud(100);
    std::fill(loud.left.begin(), loud.left.end(), 0.7f);
    auto once = makeEffect();
    auto twice = makeEffect();
    for (Brontel* effect : {once.get(), twice.get()}) {
        effect->setParameter(kParamGain, 0.9f);
        renderInBlocks(*effect, loud, {100});
    }
    const OversamplingEngine& engine = twice->engineState();
    // These are references into the live engine: the array before the resumes copies the stages,
    // and the one after reads the same fields again.
    const SmoothedControl& gain = engine.controls[kSmoothedGain];
    const SmoothedControl& master = engine.controls[kSmoothedMaster];
    const float stages[] = {gain.stage1, gain.stage2, master.stage1, master.stage2};
    once->resume();
    twice->resume();
    twice->resume();
    const float after[] = {gain.stage1, gain.stage2, master.stage1, master.stage2};
    EXPECT_EQ(std::memcmp(stages, after, sizeof stages), 0);
    EXPECT_EQ(engine.writeIndex, 0);
    // Equal output shows that no leftover signal state tells the two effects apart, beyond the
    // fields checked directly above.
    EXPECT_EQ(renderInBlocks(*once, loud, {50}).left, renderInBlocks(*twice, loud, {50}).left);
}

struct RateCase {
    float rate;
    float rateFactor;
};

class SampleRate : public ::testing::TestWithParam<RateCase> {};

// The expected factor is 44100 divided by the rate, capped at 1 from above: 88200 gives 0.5, while
// 8000 would give about 5.5 and becomes 1.
TEST_P(SampleRate, SetsRateFactorToAtMostOne) {
    auto effect = makeEffect();
    effect->setSampleRate(GetParam().rate);
    EXPECT_EQ(effect->getSampleRate(), GetParam().rate);
    EXPECT_EQ(effect->engineState().rateFactor.load(), GetParam().rateFactor);
}

// There is no lower bound: rate 0 divides to infinity and is capped to 1, but -44100 passes
// through as -1.
INSTANTIATE_TEST_SUITE_P(Rates, SampleRate,
                         ::testing::Values(RateCase{8000.0f, 1.0f}, RateCase{44100.0f, 1.0f},
                                           RateCase{88200.0f, 0.5f}, RateCase{176400.0f, 0.25f},
                                           RateCase{0.0f, 1.0f}, RateCase{-44100.0f, -1.0f}));

// The cap must let NaN through, so a comparison written the other way round, which would turn NaN
// into 1, fails here.
TEST(SampleRate, NanRateLeavesRateFactorNan) {
    auto effect = makeEffect();
    effect->setSampleRate(kNan);
    EXPECT_TRUE(std::isnan(effect->engineState().rateFactor.load()));
}

// ---- Parameters ----

struct TypeCase {
    float value;
    int32_t shaper;
    float reported;
    const char* display;
};

class TypeParameter : public ::testing::TestWithParam<TypeCase> {};

// The shaper number is the value times 4, cut toward zero and limited to 3, and the reported value
// is that number divided by 4. So 0.6 gives 2.4, shaper 2, and reads back as 0.5.
TEST_P(TypeParameter, SelectsAShaperAndReportsItsIndex) {
    auto effect = makeEffect();
    effect->setParameter(kParamType, GetParam().value);
    EXPECT_EQ(effect->engineState().currentType.load(), GetParam().shaper);
    EXPECT_EQ(effect->getParameter(kParamType), GetParam().reported);
    EXPECT_EQ(displayOf(*effect, kParamType), GetParam().display);
}

// Cutting toward zero sends -0.1 to shaper 0, where rounding down would give -1. Nothing limits
// the low side: -0.25 selects -1, which has an empty display. Values that do not fit an int32, and
// NaN, become the smallest int32, which reads back as -2147483648 / 4 = -536870912.
INSTANTIATE_TEST_SUITE_P(
    Values, TypeParameter,
    ::testing::Values(TypeCase{0.0f, 0, 0.0f, "Standard"}, TypeCase{0.24f, 0, 0.0f, "Standard"},
                      TypeCase{0.25f, 1, 0.25f, "Tube"}, TypeCase{0.5f, 2, 0.5f, "Frizz"},
                      TypeCase{0.6f, 2, 0.5f, "Frizz"}, TypeCase{0.75f, 3, 0.75f, "Water"},
                      TypeCase{1.0f, 3, 0.75f, "Water"}, TypeCase{7.0f, 3, 0.75f, "Water"},
                      TypeCase{-0.1f, 0, 0.0f, "Standard"}, TypeCase{-0.25f, -1, -0.25f, ""},
                      TypeCase{-1e30f, std::numeric_limits<int32_t>::min(), -536870912.0f, ""},
                      TypeCase{kNan, std::numeric_limits<int32_t>::min(), -536870912.0f, ""}));

// Comparing all 16 bytes fixes how much is written: nine bytes whatever the name's length, with
// the remaining seven untouched. "Tube" is therefore followed by five zeros, which also wipe the
// rest of a longer name.
TEST(TypeParameter, StandardDisplayFillsEightCharactersAndATerminator) {
    auto effect = makeEffect();
    char text[16];
    std::memset(text, 'x', sizeof text);
    effect->getParameterDisplay(kParamType, text);
    EXPECT_EQ(std::memcmp(text, "Standard\0xxxxxxx", 16), 0);
    effect->setParameter(kParamType, 0.25f);
    std::memset(text, 'x', sizeof text);
    effect->getParameterDisplay(kParamType, text);
    EXPECT_EQ(std::memcmp(text, "Tube\0\0\0\0\0xxxxxxx", 16), 0);
}

// The record holds 0.6 although the host reads back 0.5. Returning to the program applies the raw
// 0.6 again, which must land on the same shaper.
TEST(TypeParameter, ProgramKeepsTheRawValue) {
    auto effect = makeEffect();
    effect->setParameter(kParamType, 0.6f);
    EXPECT_EQ(effect->programRecord(0).type, 0.6f);
    effect->setProgram(1);
    effect->setProgram(0);
    EXPECT_EQ(effect->engineState().currentType.load(), kShaperFrizz);
    EXPECT_EQ(effect->getParameter(kParamType), 0.5f);
}

struct TargetCase {
    VstInt32 index;
    float value;
    float target;
    const char* display;
};

// Type has no smoother and so no case here; it would fall through to the master's target, as would
// an unknown index.
float targetOf(const Brontel& effect, VstInt32 index) {
    const OversamplingEngine& e = effect.engineState();
    switch (index) {
        case kParamGain: return e.controls[kSmoothedGain].target.load();
        case kParamEdge: return e.controls[kSmoothedEdge].target.load();
        case kParamBias: return e.controls[kSmoothedBias].target.load();
        default: return e.controls[kSmoothedMaster].target.load();
    }
}

class ParameterTarget : public ::testing::TestWithParam<TargetCase> {};

// The target is the mapped value, while getParameter must return the raw one even where the
// mapping limits it: Gain 2.0 has target 1.0 but still reads 2.0 and shows 200.0000.
TEST_P(ParameterTarget, MapsTheValueAndShowsIt) {
    const TargetCase& c = GetParam();
    auto effect = makeEffect();
    effect->setParameter(c.index, c.value);
    // Bit for bit, so that a NaN must stay that NaN.
    EXPECT_EQ(std::bit_cast<uint32_t>(targetOf(*effect, c.index)), std::bit_cast<uint32_t>(c.target));
    EXPECT_EQ(std::bit_cast<uint32_t>(effect->getParameter(c.index)), std::bit_cast<uint32_t>(c.value));
    EXPECT_EQ(displayOf(*effect, c.index), c.display);
}

// Gain and Bias map linearly onto 0.000001 to 1, Edge onto 0.01 to 1. Master is linear up to 0.1,
// then exponential: 0.5 gives 10^(-3 * (1 - 0.4 / 0.9)) = 10^(-5/3), or -33.3333 dB. Numeric texts
// are cut to eight characters, sign and point included. The expected targets mix float and double
// in a fixed way, because the comparison is by bits and another rounding would fail.
INSTANTIATE_TEST_SUITE_P(
    Values, ParameterTarget,
    ::testing::Values(TargetCase{kParamGain, 0.0f, 0.000001f, "0.000000"}, TargetCase{kParamGain, 1.0f, 1.0f, "100.0000"},
                      TargetCase{kParamGain, 0.5f, static_cast<float>(0.5 * 0.999999 + 0.000001), "50.00000"},
                      TargetCase{kParamGain, 2.0f, 1.0f, "200.0000"},
                      TargetCase{kParamBias, 0.0f, 0.000001f, "0.000000"}, TargetCase{kParamBias, 1.0f, 1.0f, "100.0000"},
                      TargetCase{kParamEdge, 0.0f, 0.01f, "0.000000"}, TargetCase{kParamEdge, 1.0f, 1.0f, "100.0000"},
                      TargetCase{kParamEdge, 0.14f, static_cast<float>(0.14f * 0.99 + 0.01), "14.00000"},
                      TargetCase{kParamMaster, 1.0f, 1.0f, "0.000000"},
                      TargetCase{kParamMaster, 0.5f, static_cast<float>(std::pow(10.0, -5.0 / 3.0)), "-33.3333"},
                      TargetCase{kParamMaster, 0.0f, 0.0000001f, "-140.000"},
                      // 0.1f lies just above the double 0.1, so it already takes the decibel line.
                      TargetCase{kParamMaster, 0.1f, static_cast<float>(std::pow(10.0, -3.0 * (1.0 - (0.1f - 0.1) * (1 / 0.9)))), "-60.0000"},
                      TargetCase{kParamMaster, 0.05f, static_cast<float>(0.05f * 0.0099999 + 0.0000001), "-66.0190"},
                      // Levels not above 0, whatever host sent them, show as minus infinity.
                      TargetCase{kParamMaster, -1.0f, static_cast<float>(-1.0f * 0.0099999 + 0.0000001), "-oo"},
                      TargetCase{kParamMaster, kNan, kNan, "-oo"}));

// The indices cover one past the end, just below zero and both far sides, so a check of the upper
// bound alone would not pass. Reads give 0 and the text calls must not write even a terminator.
TEST(Parameters, InvalidIndicesChangeNothingAndLeaveTextsAlone) {
    auto effect = makeEffect();
    for (VstInt32 index : {5, -1, 1000000, std::numeric_limits<VstInt32>::min()}) {
        effect->setParameter(index, 0.9f);
        EXPECT_EQ(effect->getParameter(index), 0.0f);
        char text[16];
        std::memset(text, 'x', sizeof text);
        effect->getParameterName(index, text);
        effect->getParameterLabel(index, text);
        effect->getParameterDisplay(index, text);
        EXPECT_EQ(text[0], 'x');
    }
    const float expected[kNumParams] = {0.0f, 0.16f, 0.14f, 0.5f, 0.8f};
    for (VstInt32 i = 0; i < kNumParams; ++i) EXPECT_EQ(effect->getParameter(i), expected[i]);
    // The record is checked as well, since a stray write could reach it without showing in the
    // engine.
    EXPECT_EQ(effect->programRecord(0).gain, 0.16f);
}

TEST(Parameters, NamesAndLabels) {
    auto effect = makeEffect();
    const char* names[] = {"Type", "Gain", "Edge", "Bias", "Master"};
    const char* labels[] = {"Type", "Gain", "Edge", "Bias", "dB"};
    for (VstInt32 i = 0; i < kNumParams; ++i) {
        char text[16];
        effect->getParameterName(i, text);
        EXPECT_STREQ(text, names[i]);
        effect->getParameterLabel(i, text);
        EXPECT_STREQ(text, labels[i]);
        EXPECT_TRUE(effect->canParameterBeAutomated(i));
    }
    // Unlike the other parameter calls, this one answers true for an index outside the table.
    EXPECT_TRUE(effect->canParameterBeAutomated(99));
}

// ---- Programs ----

TEST(Programs, FactoryNamesAndTheirShapers) {
    auto effect = makeEffect();
    const char* names[] = {"Mild Saturation", "Full Drive", "Powered Attack", "Hard Rock",
                           "Smoky Tube",      "Tingly",     "Yet Another Drive", "Buggy One"};
    const int32_t shapers[] = {0, 0, 0, 1, 1, 2, 2, 3};
    for (VstInt32 p = 0; p < kNumPrograms; ++p) {
        char text[kVstMaxProgNameLen];
        // The first argument, the category, has no influence: -5 works here just as 0 does in the
        // rename test.
        EXPECT_TRUE(effect->getProgramNameIndexed(-5, p, text));
        EXPECT_STREQ(text, names[p]);
        effect->setProgram(p);
        EXPECT_EQ(effect->getProgram(), p);
        EXPECT_EQ(effect->engineState().currentType.load(), shapers[p]) << names[p];
    }
}

TEST(Programs, HardRockSelectsTubeAtMinusTenDecibels) {
    auto effect = makeEffect();
    effect->setProgram(3);
    EXPECT_EQ(effect->getParameter(kParamType), 0.25f);
    // Read from the target, not the stages, because no frame has been rendered and the smoother
    // has not moved yet.
    EXPECT_NEAR(20.0 * std::log10(effect->engineState().controls[kSmoothedMaster].target.load()), -10.0, 1e-4);
}

TEST(Programs, EditsStayWithTheirProgram) {
    auto effect = makeEffect();
    effect->setParameter(kParamGain, 0.3f);
    effect->setProgram(1);
    EXPECT_EQ(effect->getParameter(kParamGain), 1.0f);
    effect->setProgram(0);
    EXPECT_EQ(effect->getParameter(kParamGain), 0.3f);
}

// The new name must survive program switches, be visible through both name calls, and leave the
// neighbouring record alone.
TEST(Programs, RenameStaysWithItsRecord) {
    auto effect = makeEffect();
    effect->setProgram(2);
    char newName[] = "Crunch";
    effect->setProgramName(newName);
    effect->setProgram(5);
    effect->setProgram(2);
    char text[kVstMaxProgNameLen];
    effect->getProgramName(text);
    EXPECT_STREQ(text, "Crunch");
    EXPECT_TRUE(effect->getProgramNameIndexed(0, 2, text));
    EXPECT_STREQ(text, "Crunch");
    EXPECT_TRUE(effect->getProgramNameIndexed(0, 3, text));
    EXPECT_STREQ(text, "Hard Rock");
}

TEST(Programs, LongNamesKeepTheirFirst23Characters) {
    auto effect = makeEffect();
    std::string longName(100, 'n');
    // The marker sits on the last character that is kept, so a name cut one short or one long
    // fails the comparison.
    longName[22] = 'L';
    effect->setProgramName(longName.data());
    char text[64];
    std::memset(text, 'x', sizeof text);
    effect->getProgramName(text);
    EXPECT_EQ(std::string(text), longName.substr(0, 23));
    // A copy that ran past the end of record 0 could spill into the next one, so that name must be
    // intact.
    EXPECT_EQ(effect->programRecord(1).name, std::string("Full Drive"));
}

TEST(Programs, InvalidIndicesAreIgnored) {
    auto effect = makeEffect();
    effect->setProgram(4);
    // The value 1 << 30 matters because an index scaled to a byte offset in 32 bits can wrap round
    // to a small one. A refused index keeps program 4 and leaves the text unwritten.
    for (VstInt32 index : {8, -1, 1 << 30, std::numeric_limits<VstInt32>::min()}) {
        effect->setProgram(index);
        EXPECT_EQ(effect->getProgram(), 4);
        char text[kVstMaxProgNameLen];
        std::memset(text, 'x', sizeof text);
        EXPECT_FALSE(effect->getProgramNameIndexed(0, index, text));
        EXPECT_EQ(text[0], 'x');
    }
}

}  // namespace
