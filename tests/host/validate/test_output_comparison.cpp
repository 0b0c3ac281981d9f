// Two outputs of the same input are judged by how far and how long they differ:
// bit for bit or within a tolerance nobody hears passes, a difference that dies
// away warns with the time it takes, one that lasts fails; every finding names the
// largest difference.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/validate/report/check_result.h"
#include "host/validate/rig/output_comparison.h"

namespace {

constexpr std::size_t kFrames = 1000;
constexpr double kRate = 1000.0;  // one frame a millisecond

struct DifferenceCase {
    const char* name;
    float expected;
    float actual;
    /// Where `actual` differs: frames 0 to `until` (excluded) of channel 2.
    std::size_t until;
    Verdict verdict;
    std::string mention;  // in the reason, or in the details for a PASS
};

void PrintTo(const DifferenceCase& c, std::ostream* os) { *os << c.name; }

class SameOutput : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(SameOutput, IsJudgedByHowFarAndHowLongItDiffers) {
    const DifferenceCase& c = GetParam();
    AudioBuffer expected(2, kFrames, 0.25f);
    AudioBuffer actual = expected;
    for (std::size_t i = 0; i < c.until; ++i) {
        expected.channel(1)[i] = c.expected;
        actual.channel(1)[i] = c.actual;
    }
    Findings findings;
    judgeSameOutput(findings, "blocks differ", expected, actual, kRate);
    const CheckResult result = findings.result("same");
    EXPECT_EQ(result.verdict, c.verdict) << result.reason;
    std::string said = result.reason;
    for (const auto& line : result.details) said += "\n" + line;
    EXPECT_NE(said.find(c.mention), std::string::npos) << "'" << c.mention << "' not in: " << said;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, SameOutput,
    ::testing::Values(
        DifferenceCase{"Identical", 0.5f, 0.5f, kFrames, Verdict::Pass, "same"},
        DifferenceCase{"TheSameNaN", kNaN, kNaN, kFrames, Verdict::Pass, "same"},
        DifferenceCase{"LastBit", 0.5f, std::nextafter(0.5f, 1.0f), kFrames, Verdict::Pass,
                       "within the -100 dBFS tolerance"},
        DifferenceCase{"SignOfZero", 0.0f, -0.0f, kFrames, Verdict::Pass, "only in the sign of zero"},
        // The rounding LSP's multiband compressor shows between block patterns.
        DifferenceCase{"UnderTheTolerance", 0.5f, 0.500002f, kFrames, Verdict::Pass, "by up to -114 dBFS"},
        DifferenceCase{"AStartThatDiesAway", 0.5f, 0.25f, 300, Verdict::Warn,
                       "by up to -12 dBFS (channel 2, frame 0: 0.25 instead of 0.5), and agree within -100 dBFS "
                       "after 0.3 s (300 frames)"},
        DifferenceCase{"ADifferenceToTheEnd", 0.5f, 0.25f, kFrames, Verdict::Fail,
                       "still above -100 dBFS at the end of 1 s (1000 frames)"},
        DifferenceCase{"QuietOnlyAtTheVeryEnd", 0.5f, 0.25f, 900, Verdict::Fail, "still above -100 dBFS"},
        DifferenceCase{"NaNForANumber", 0.5f, kNaN, kFrames, Verdict::Fail, "without bound"}),
    [](const ::testing::TestParamInfo<DifferenceCase>& info) { return std::string(info.param.name); });

TEST(Reproducibility, InstancesThatDisagreeSkipTheComparisonWithAWarning) {
    AudioBuffer first(1, kFrames, 0.25f);
    AudioBuffer second = first;
    Findings agreeing;
    EXPECT_TRUE(judgeReproducible(agreeing, first, second, "splits are"));
    EXPECT_EQ(agreeing.result("same").verdict, Verdict::Pass);

    second.channel(0)[10] = -0.25f;
    Findings disagreeing;
    EXPECT_FALSE(judgeReproducible(disagreeing, first, second, "splits are"));
    const CheckResult result = disagreeing.result("same");
    EXPECT_EQ(result.verdict, Verdict::Warn);
    EXPECT_NE(result.reason.find("not reproducible, so splits are not compared"), std::string::npos) << result.reason;
}

}  // namespace
