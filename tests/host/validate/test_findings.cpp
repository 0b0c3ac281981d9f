// What a check reports: the worst finding decides, so a FAIL found after a WARN is
// never hidden behind it.
#include <gtest/gtest.h>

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

}  // namespace
