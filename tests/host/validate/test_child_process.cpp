// The child process that isolates each check: every way a child can end is told
// apart, with the step it was in, and the parent always comes back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "host/common/child_process.h"
#include "segfault_ending.h"

namespace {

using namespace std::chrono_literals;
using End = ChildOutcome::End;

// One way a child can end, with what the parent must report for it. The end and the text are
// compared exactly, but failure is only searched for as a substring, so an empty one matches
// whatever was reported.
struct EndingCase {
    const char* name;
    // Runs in the child. Whatever the ending, it must report "second step" last, because the test
    // expects that step for each case.
    ChildWork work;
    End end;
    std::string text;     // the result or the exception's message
    std::string failure;  // part of how it ended
    // Children that end by themselves get all the time a sanitizer's report may take
    // on a busy machine; only the hanging one meets its limit.
    std::chrono::milliseconds timeout = 1min;
};

// GoogleTest finds this overload by its name and prints the case's name in failure messages;
// without it the struct would appear as raw bytes.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class ChildEndings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ChildEndings, AreToldApartWithTheLastStep) {
    const EndingCase& c = GetParam();
    const ChildOutcome outcome = runInChild(c.work, ChildSettings{c.timeout, false});
    EXPECT_EQ(outcome.end, c.end) << outcome.failure;
    EXPECT_EQ(outcome.text, c.text);
    EXPECT_NE(outcome.failure.find(c.failure), std::string::npos) << outcome.failure;
    // Finishes reports two steps, so this also shows that a later step replaces an earlier one.
    EXPECT_EQ(outcome.lastStep, "second step");
}

// The function at the end turns each case's name into the test's suffix, so names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ChildEndings,
                         ::testing::Values(EndingCase{"Finishes",
                                                      [](const StepCallback& step) {
                                                          step("first step");
                                                          step("second step");
                                                          return std::string("the result");
                                                      },
                                                      End::Finished, "the result", ""},
                                           EndingCase{"Throws",
                                                      [](const StepCallback& step) -> std::string {
                                                          // The return type is spelled out because the body
                                                          // only throws: deduced, it would be void instead of
                                                          // the string the other cases return.
                                                          step("second step");
                                                          throw std::runtime_error("no such thing");
                                                      },
                                                      End::Threw, "no such thing", ""},
                                           EndingCase{"Segfaults",
                                                      [](const StepCallback& step) {
                                                          step("second step");
                                                          std::raise(SIGSEGV);
                                                          // Gives the lambda its string return type; the child
                                                          // is meant to end on the line before.
                                                          return std::string();
                                                      },
                                                      kSegfaultEnd, "", kSegfaultEnding},
                                           EndingCase{"Aborts",
                                                      [](const StepCallback& step) {
                                                          step("second step");
                                                          std::abort();
                                                          return std::string();
                                                      },
                                                      End::Crashed, "", "crashed with SIGABRT"},
                                           EndingCase{"ExitsEarly",
                                                      [](const StepCallback& step) {
                                                          step("second step");
                                                          // Ends the process at once, without exit handlers or
                                                          // a returned result, so a status must be told apart
                                                          // from a finished run.
                                                          _exit(3);
                                                          return std::string();
                                                      },
                                                      End::Exited, "", "exited with status 3"},
                                           EndingCase{"Hangs",
                                                      [](const StepCallback& step) {
                                                          step("second step");
                                                          // pause returns once a signal handler has run, so
                                                          // the loop keeps the child hanging. The 2 s limit
                                                          // below replaces the one-minute default and also
                                                          // appears in the expected message, so the two change
                                                          // together.
                                                          for (;;) pause();
                                                          return std::string();
                                                      },
                                                      End::TimedOut, "", "timed out after 2 s", 2s}),
                         [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

TEST(ChildProcess, ALargeResultCrossesThePipeWhole) {
    // Far more than a pipe buffers by default, so the child cannot finish writing until the parent
    // reads. A parent that waited for the exit first would leave both stuck.
    std::string large(3'000'000, ' ');
    // The letters run from a at index 0 to z at 25 and start again at 26, so a lost or misplaced
    // piece shows up unless it shifts the text by a multiple of 26.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26);
    const ChildOutcome outcome = runInChild([&large](const StepCallback&) { return large; }, ChildSettings{});
    ASSERT_EQ(outcome.end, End::Finished) << outcome.failure;
    EXPECT_EQ(outcome.text, large);
}

TEST(ChildProcess, AHungChildIsKilledInTime) {
    const auto start = std::chrono::steady_clock::now();
    // The outcome is ignored, as only the time until the call returns counts here.
    runInChild(
        [](const StepCallback&) -> std::string {
            for (;;) pause();
        },
        ChildSettings{200ms, false});
    // Allows fifty times the 200 ms limit, so a slow machine does not fail the test. The steady
    // clock is unaffected by changes to the system time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace
