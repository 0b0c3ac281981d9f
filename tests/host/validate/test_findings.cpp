// What a check reports: the worst finding decides, so a FAIL found after a WARN is
// never hidden behind it; and two outputs compared bit for bit are judged by how
// far they differ.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/validate/rig/audio_rig.h"
#include "host/validate/report/check_result.h"

namespace {

TEST(Findings, TheFirstOfTheWorstIsTheReason) {
    Findings findings;
    findings.warn("a warning");
    findings.note("a fact");
    findings.fail("the first failure");
    findings.warn("another warning");
    findings.fail("the second failure");
    const CheckResult result = findings.result("what was tried");
    EXPECT_EQ(result.verdict, Verdict::Fail);
    EXPECT_EQ(result.reason, "the first failure (and 1 more)");
    EXPECT_EQ(result.details.front(), "tried: what was tried");
}

TEST(Findings, WithNothingWrongTheSummaryIsTheReason) {
    Findings findings;
    findings.note("a fact");
    const CheckResult result = findings.result("what was tried");
    EXPECT_EQ(result.verdict, Verdict::Pass);
    EXPECT_EQ(result.reason, "what was tried");
}

struct OutputCase {
    const char* name;
    float expected;
    float actual;
    Verdict verdict;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class SameOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(SameOutput, IsJudgedByHowFarItDiffers) {
    const OutputCase& c = GetParam();
    AudioBuffer expected(2, 100, 0.25f);
    AudioBuffer actual = expected;
    expected.channel(1)[40] = c.expected;
    actual.channel(1)[40] = c.actual;
    Findings findings;
    judgeSameOutput(findings, "blocks differ", expected, actual);
    const CheckResult result = findings.result("same");
    EXPECT_EQ(result.verdict, c.verdict) << result.reason;
    if (c.verdict != Verdict::Pass) {
        EXPECT_NE(result.reason.find("blocks differ, channel 2, frame 40"), std::string::npos) << result.reason;
    }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Cases, SameOutput,
                         ::testing::Values(OutputCase{"Identical", 0.5f, 0.5f, Verdict::Pass},
                                           OutputCase{"TheSameNaN", kNaN, kNaN, Verdict::Pass},
                                           OutputCase{"LastBit", 0.5f, std::nextafter(0.5f, 1.0f), Verdict::Warn},
                                           OutputCase{"SignOfZero", 0.0f, -0.0f, Verdict::Warn},
                                           OutputCase{"Audible", 0.5f, 0.25f, Verdict::Fail},
                                           OutputCase{"NaNForANumber", 0.5f, kNaN, Verdict::Fail}),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

}  // namespace
