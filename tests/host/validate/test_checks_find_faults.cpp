// Each check finds the fault it exists for, in an effect built with just that
// fault, and says what it found; the same effect without faults passes them all.
// The LV2 fixture carries the same faults where they mean something in LV2, and
// the faults only LV2 hosts meet.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fixture_paths.h"
#include "host/formats/vst2/vst2_library.h"
#include "host/validate/report/check_runner.h"
#include "host/validate/rig/heap_watch.h"
#include "segfault_ending.h"

namespace {

using namespace std::chrono_literals;

// Expects a name the catalogue knows, since front() needs a list that is not empty. The list
// itself is gone after this line, so the definition referred to has to outlive it.
const CheckDefinition& checkNamed(const std::string& name) { return *selectChecks({name}).front(); }

// Runs one check on one fixture with settings of its own, so nothing carries over between cases. A
// fixture name is the fault in lower case, with "lv2/" in front for the bundle: "hangs" becomes
// hangs.so and "lv2/hangs" becomes lv2/hangs.lv2.
CheckOutcome runOn(const std::string& fixture, const std::string& check,
                   std::chrono::milliseconds timeout = std::chrono::minutes(2)) {
    RunSettings settings;
    settings.plugin = fixturePath(fixture);
    settings.timeout = timeout;
    return runCheck(checkNamed(check), settings);
}

// The counterpart of the fault cases: it catches a check that complains about a healthy effect. It
// walks the catalogue rather than a list of names, so a newly added check is covered without a
// change here.
TEST(ValidateChecks, AnEffectWithoutFaultsPassesEveryCheckInEitherFormat) {
    for (const char* fixture : {"clean", "lv2/clean"}) {
        for (const CheckDefinition& check : checkCatalogue()) {
            const CheckOutcome outcome = runOn(fixture, check.name);
            // Without a heap watch the realtime check cannot vouch for the heap, and WARN is then
            // the right answer for the clean effect. The check is recognised by its run function,
            // not by its name.
            const bool unwatchedHeap = check.run == checkNamed("realtime").run && !heapWatchAvailable();
            // EXPECT rather than ASSERT, so one failing pair does not hide the ones after it.
            EXPECT_EQ(outcome.result.verdict, unwatchedHeap ? Verdict::Warn : Verdict::Pass)
                << fixture << " / " << check.name << ": " << outcome.result.reason;
        }
    }
}

// One row of the tables below. The rows fill it by position, so a new field belongs at the end
// with a default value, or the existing rows shift.
struct FaultCase {
    std::string fixture;
    const char* check;
    // The verdict demanded exactly. PASS rows matter as much as FAIL rows: they pin down behaviour
    // that a check must not mistake for a fault.
    Verdict verdict;
    /// Parts of the reason that show the check found this fault and no other.
    std::vector<std::string> reasonMentions;
    // Shortened where the fault uses up the whole time. The limit also shows up in the expected
    // text: the hanging fixtures run with 5 s and mention "within 5 s", so the two have to be
    // changed together.
    std::chrono::milliseconds timeout = std::chrono::minutes(2);
    /// The start of a FAIL that some CPUs add to the verdict because the fault costs them
    /// time, others not. Where it leads, the expected finding is looked for in the details.
    const char* cpuCostFail = nullptr;
};

// GoogleTest finds this by the argument's type and prints the case with it; otherwise a failure
// would show the struct as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fixture << " / " << c.check; }

// Builds the test name from fixture and check. GoogleTest accepts letters, digits and underscores
// and demands unique names within a suite, so the same pair of fixture and check cannot stand
// twice in one table. "lv2/hangs" with "rates-blocks" becomes "lv2_hangs_rates_blocks".
std::string faultCaseName(const ::testing::TestParamInfo<FaultCase>& info) {
    std::string name = info.param.fixture + "_" + info.param.check;
    for (char& ch : name) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // may hold.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

// Adds no state of its own; it exists to give the tables below a common test body.
class ValidateFaults : public ::testing::TestWithParam<FaultCase> {};

// Judges a case in two steps: the verdict must match, and the wording must name this very fault. A
// check that fails for some other reason therefore does not count as having found it.
TEST_P(ValidateFaults, TheCheckReportsTheFault) {
    const FaultCase& c = GetParam();
    // Skips the realtime rows as a whole when heap calls cannot be counted, including the one that
    // is about absurd output levels and not about the heap.
    if (std::string(c.check) == "realtime" && !heapWatchAvailable()) {
        GTEST_SKIP() << "this build's sanitizer owns the allocator";
    }
    const CheckOutcome outcome = runOn(c.fixture, c.check, c.timeout);
    const CheckResult& result = outcome.result;
    // True only for a case that allows for it, on a FAIL whose reason opens with the given words.
    // For the denormals rows that is "silence costs": on a CPU slow with subnormal numbers, the
    // cost leads and the subnormal values move into the details.
    const bool cpuShowsTheCost =
        c.cpuCostFail != nullptr && result.verdict == Verdict::Fail && result.reason.starts_with(c.cpuCostFail);
    // Details join the searched text only in the CPU-cost case. Elsewhere the finding has to be in
    // the reason itself, the line a user reads first.
    std::string searched = result.reason;
    if (cpuShowsTheCost) {
        for (const auto& line : result.details) searched += "\n" + line;
    } else {
        // Not demanded in the CPU-cost case, where the verdict is FAIL although the row says WARN.
        // The mentions are still looked for below, so the finding itself may not go missing.
        EXPECT_EQ(result.verdict, c.verdict) << result.reason;
    }
    // Mentions are looked for one by one, in any order, and each missing one is reported along
    // with the text searched.
    for (const auto& mention : c.reasonMentions) {
        EXPECT_NE(searched.find(mention), std::string::npos) << "'" << mention << "' not in: " << searched;
    }
}

// The VST 2.4 rows. Many expected numbers follow from the fixture: it reports kDelay, 4 frames, so
// a line one frame longer measures 5, and one measuring 7 is off by 4 - 7 = -3. The fixture hangs
// or throws at exactly 7 frames, which is why the text names 7-frame blocks. In comb_response a
// tap of twice the strength follows six frames after the direct one, and the answer must still be
// 4, not 10. The text "vector::_M_range_check" is libstdc++'s own wording, so those rows depend on
// that library.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateFaults,
    ::testing::Values(
        FaultCase{"long_parameter_name", "identity", Verdict::Warn, {"name of parameter 0", "\"Loudness!\""}},
        FaultCase{"long_program_name", "identity", Verdict::Fail, {"name of program 0", "hosts' buffers hold 23"}},
        FaultCase{"unterminated_label", "identity", Verdict::Fail, {"label of parameter 0", "no terminator"}},
        // A VST 2.4 host never calls beyond the block size it announced, and
        // validate announces the longest call it makes: nothing to crash on.
        FaultCase{"crashes_on_long_block", "rates-blocks", Verdict::Pass, {"the longest announced"}},
        FaultCase{"hangs",
                  "rates-blocks",
                  Verdict::Fail,
                  {"hung: a call into the plug-in did not return within 5 s", "during: 7-frame blocks at 8000 Hz"},
                  5s},
        FaultCase{"block_edges",
                  "rates-blocks",
                  Verdict::Fail,
                  {"1-frame blocks at 8000 Hz differ from 512-frame blocks by up to -18 dBFS",
                   "still above -100 dBFS"}},
        FaultCase{"writes_on_empty",
                  "odd-calls",
                  Verdict::Fail,
                  {"calls of 0 frames wrote into the output at 44100 Hz in 256-frame blocks"}},
        FaultCase{"not_in_place", "odd-calls", Verdict::Fail, {"in-place processing differs"}},
        FaultCase{"one_frame_late",
                  "latency",
                  Verdict::Warn,
                  {"reports 4 frames, measures 5", "at every rate", "1 frame too few"}},
        FaultCase{"three_frames_late", "latency", Verdict::Fail, {"measures 7", "off by -3 frames"}},
        FaultCase{"denormals",
                  "silence",
                  Verdict::Warn,
                  {"subnormal output values in silence"},
                  std::chrono::minutes(2),
                  "silence costs"},
        FaultCase{"latches_nan", "bad-samples", Verdict::Fail, {"after NaN on channel 1", "stays non-finite"}},
        FaultCase{
            "unchecked_program", "programs", Verdict::Fail, {"changing to program 3 changes the current program"}},
        FaultCase{"answers_junk", "junk", Verdict::Warn, {"answers unknown opcodes", "-1"}},
        FaultCase{"null_text",
                  "junk",
                  Verdict::Fail,
                  {kSegfaultEnding, "during: string2Parameter of parameter 0 with a null text"}},
        FaultCase{"allocates",
                  "realtime",
                  Verdict::Fail,
                  {"heap calls in 80 of 80 process calls", "the first in the start-up settings"}},
        FaultCase{"allocates_at_start",
                  "realtime",
                  Verdict::Fail,
                  {"1 heap calls in 1 of 80 process calls", "the first in the start-up settings, a call of 1 frame"}},
        FaultCase{"throws",
                  "rates-blocks",
                  Verdict::Fail,
                  {"threw a C++ exception: vector::_M_range_check", "during: 7-frame blocks at 8000 Hz"}},
        FaultCase{"slow_changes",
                  "parameters",
                  Verdict::Fail,
                  {"too slow: not done within 2 s, though every call into the plug-in returned", "on average"},
                  2s},
        FaultCase{"instrument_allocates_on_note",
                  "realtime",
                  Verdict::Fail,
                  {"heap calls in 1 of 20 process calls", "the first in the start-up settings, a call of 1 frame"}},
        // What no host does is tried apart and graded WARN, naming the call that crashed.
        FaultCase{"crashes_on_negative_count",
                  "odd-calls",
                  Verdict::Warn,
                  {"calls of -1 frames, which no host makes: ", kSegfaultEnding, "during: a call of -1 frames"}},
        FaultCase{"crashes_while_off",
                  "odd-calls",
                  Verdict::Warn,
                  {"processing while switched off", kSegfaultEnding, "during: processing before the first resume"}},
        FaultCase{"crashes_while_off", "lifecycle", Verdict::Pass, {"suspend and resume between blocks"}},
        FaultCase{"blows_up_below_rate",
                  "rates-blocks",
                  Verdict::Fail,
                  {"unusable output for finite input at 8000 Hz in 512-frame blocks", "3.4e+38 (+771 dBFS)"}},
        FaultCase{"blows_up_below_rate", "lifecycle", Verdict::Pass, {"50 open/close cycles"}},
        // What real plug-ins do that is no fault.
        FaultCase{"smeared_response", "latency", Verdict::Pass, {"is the one reported: 4 frames at every rate"}},
        FaultCase{"comb_response", "latency", Verdict::Pass, {"is the one reported: 4 frames at every rate"}},
        FaultCase{"busy_moments", "silence", Verdict::Pass, {"silent/loud CPU at most"}},
        FaultCase{"sums_inputs",
                  "bad-samples",
                  Verdict::Warn,
                  {"NaN on channel 1", "reaches channel 2", "mixes channel 1 into by design"}},
        FaultCase{"nan_at_high_gain",
                  "threads",
                  Verdict::Fail,
                  {"in force: ", "\"Gain\" = ", "not of threading"}},
        FaultCase{"ignores_rename", "programs", Verdict::Warn, {"keeps its name \"Program 1\" when renamed"}},
        FaultCase{"mixes_with_zero_gain",
                  "bad-samples",
                  Verdict::Warn,
                  {"reaches channel 2", "channel 1's audio does not reach it", "finite again after 4 frames"}}),
    faultCaseName);

// The LV2 rows, many of them the same core faults seen through the other format. The expectation
// can differ: crashes_on_long_block passes as VST 2.4, where effSetBlockSize raises the core's
// block size, but fails here, because the LV2 fixture leaves it at 512 and a 4096-frame call
// exceeds it. The latency rows with odd values test the number on the latency port, not the audio.
// Rows that expect a crash use kSegfaultEnding instead of fixed words, so they also hold under
// AddressSanitizer.
INSTANTIATE_TEST_SUITE_P(
    Lv2Cases, ValidateFaults,
    ::testing::Values(
        FaultCase{"lv2/crashes_on_long_block",
                  "rates-blocks",
                  Verdict::Fail,
                  {kSegfaultEnding, "during: 4096-frame blocks at 8000 Hz"}},
        FaultCase{"lv2/hangs",
                  "rates-blocks",
                  Verdict::Fail,
                  {"hung: a call into the plug-in did not return within 5 s", "during: 7-frame blocks at 8000 Hz"},
                  5s},
        FaultCase{"lv2/block_edges",
                  "rates-blocks",
                  Verdict::Fail,
                  {"1-frame blocks at 8000 Hz differ from 512-frame blocks by up to -18 dBFS",
                   "still above -100 dBFS"}},
        FaultCase{"lv2/writes_on_empty", "odd-calls", Verdict::Fail, {"calls of 0 frames wrote into the output"}},
        FaultCase{"lv2/not_in_place", "odd-calls", Verdict::Fail, {"in-place processing differs"}},
        FaultCase{"lv2/reads_ports_on_activate",
                  "odd-calls",
                  Verdict::Fail,
                  {kSegfaultEnding, "during: activate before connecting any port"}},
        FaultCase{"lv2/needs_optional_port",
                  "odd-calls",
                  Verdict::Fail,
                  {kSegfaultEnding, "during: running with 1 optional ports unconnected"}},
        FaultCase{"lv2/activate_keeps_state",
                  "lifecycle",
                  Verdict::Warn,
                  {"after deactivate and activate the output still depends on earlier audio"}},
        FaultCase{"lv2/one_frame_late",
                  "latency",
                  Verdict::Warn,
                  {"reports 4 frames, measures 5", "at every rate", "1 frame too few"}},
        FaultCase{"lv2/three_frames_late", "latency", Verdict::Fail, {"measures 7", "off by -3 frames"}},
        FaultCase{"lv2/older_latency_mark", "latency", Verdict::Pass, {"is the one reported: 4 frames at every rate"}},
        // What render refuses to compensate, validate fails.
        FaultCase{"lv2/latency_negative", "latency", Verdict::Fail, {"a delay of -100 frames is below 0"}},
        FaultCase{"lv2/latency_nan", "latency", Verdict::Fail, {"a delay of NaN frames is not a number"}},
        FaultCase{"lv2/latency_absurd",
                  "latency",
                  Verdict::Fail,
                  {"a delay of 1000000000 frames is longer than 60 s", "at 8000 Hz"}},
        FaultCase{"lv2/latency_infinite", "latency", Verdict::Fail, {"a delay of infinity frames", "so at every rate"}},
        FaultCase{"lv2/outputs_huge", "latency", Verdict::Warn, {"not finite or beyond +200 dBFS"}},
        FaultCase{"lv2/outputs_huge", "bad-samples", Verdict::Fail, {"the output is 1e+30, beyond +200 dBFS"}},
        FaultCase{"lv2/denormals",
                  "silence",
                  Verdict::Warn,
                  {"subnormal output values in silence"},
                  std::chrono::minutes(2),
                  "silence costs"},
        FaultCase{"lv2/latches_nan", "bad-samples", Verdict::Fail, {"after NaN on channel 1", "stays non-finite"}},
        FaultCase{"lv2/writes_control", "parameters", Verdict::Fail, {"control gain is written by the plug-in"}},
        FaultCase{"lv2/preset_unknown_port",
                  "programs",
                  Verdict::Warn,
                  {"preset \"Program 1\" sets \"missing\", which is no control input"}},
        FaultCase{"lv2/range_upside_down", "identity", Verdict::Fail, {"gain has lv2:minimum 1 above lv2:maximum 0"}},
        FaultCase{"lv2/crashes_on_load",
                  "identity",
                  Verdict::Fail,
                  {kSegfaultEnding, "during: making an instance to ask for its extensions"}},
        FaultCase{"lv2/answers_junk", "junk", Verdict::Warn, {"answers extension_data for 34 junk URIs"}},
        FaultCase{"lv2/allocates",
                  "realtime",
                  Verdict::Fail,
                  {"heap calls in 80 of 80 process calls", "the first in the start-up settings"}},
        FaultCase{"lv2/allocates_at_start",
                  "realtime",
                  Verdict::Fail,
                  {"1 heap calls in 1 of 80 process calls", "the first in the start-up settings, a call of 1 frame"}},
        FaultCase{"lv2/throws",
                  "rates-blocks",
                  Verdict::Fail,
                  {"threw a C++ exception: vector::_M_range_check", "during: 7-frame blocks at 8000 Hz"}},
        FaultCase{"lv2/slow_changes",
                  "parameters",
                  Verdict::Fail,
                  {"too slow: not done within 2 s, though every call into the plug-in returned", "on average"},
                  2s},
        FaultCase{"lv2/allocates_on_note",
                  "realtime",
                  Verdict::Fail,
                  {"heap calls in 4 of 80 process calls", "the first in the start-up settings, a call of 1 frame"}},
        FaultCase{"lv2/instrument_without_midi",
                  "rates-blocks",
                  Verdict::Pass,
                  {"the same within -100 dBFS; an instrument, run without notes: it has no MIDI event input"}},
        FaultCase{"lv2/blows_up_below_rate",
                  "rates-blocks",
                  Verdict::Fail,
                  {"unusable output for finite input at 8000 Hz in 512-frame blocks", "3.4e+38 (+771 dBFS)"}},
        FaultCase{"lv2/smeared_response", "latency", Verdict::Pass, {"is the one reported: 4 frames at every rate"}},
        FaultCase{"lv2/comb_response", "latency", Verdict::Pass, {"is the one reported: 4 frames at every rate"}},
        FaultCase{"lv2/busy_moments", "silence", Verdict::Pass, {"silent/loud CPU at most"}},
        FaultCase{"lv2/sums_inputs",
                  "bad-samples",
                  Verdict::Warn,
                  {"NaN on channel 1", "reaches channel 2", "mixes channel 1 into by design"}},
        FaultCase{"lv2/mixes_with_zero_gain",
                  "bad-samples",
                  Verdict::Warn,
                  {"reaches channel 2", "channel 1's audio does not reach it", "finite again after 4 frames"}},
        // Each control judged on its own, not on what the one before left in the echo.
        FaultCase{"lv2/long_echo", "parameters", Verdict::Pass, {"made afresh after any unusable output"}},
        FaultCase{"lv2/crashes_on_infinite_control",
                  "parameters",
                  Verdict::Warn,
                  {"with control gain at inf (+infinity), at 44100 Hz the plug-in ", kSegfaultEnding}},
        FaultCase{"lv2/nan_at_high_gain", "threads", Verdict::Fail, {"in force: ", "gain = ", "not of threading"}},
        FaultCase{"lv2/range_in_rates", "identity", Verdict::Pass, {"sound ranges"}},
        FaultCase{"lv2/range_in_rates", "parameters", Verdict::Pass, {"swept over 100 steps"}}),
    faultCaseName);

// What validate once called a fault: output that is not reproducible, rounding
// between block patterns, a start-up ramp that follows the first block.
INSTANTIATE_TEST_SUITE_P(
    FalseAlarms, ValidateFaults,
    ::testing::ValuesIn([] {
        // Built by a lambda called on the spot, because most rows are wanted twice, once per
        // format.
        std::vector<FaultCase> cases;
        // The prefix alone picks the format: an empty one leads to the .so file, "lv2/" to the
        // bundle.
        for (const std::string format : {"", "lv2/"}) {
            // Captures `format` by reference, which is enough since it is called only within the
            // same turn of the loop.
            const auto fixture = [&](const char* name) { return format + name; };
            const std::string unreproducible = "two new instances give different output for the same input";
            // The noise reaches 0.005 either way, about -46 dBFS and far above the -100 dBFS
            // limit, and its seed differs from instance to instance. Comparing block splits would
            // blame the splits for it, so the check must notice the difference between two new
            // instances and say that it compared nothing.
            cases.push_back({fixture("random_output"), "rates-blocks", Verdict::Warn,
                             {unreproducible, "not reproducible, so block splits at 8000 Hz are not compared"}});
            cases.push_back({fixture("random_output"), "odd-calls", Verdict::Warn,
                             {unreproducible, "what odd calls do to it is not compared"}});
            // The rounding adds 2e-6 at a block's first frame, about -114 dBFS. That lies under
            // the limit of -100 dBFS, so it has to pass.
            cases.push_back({fixture("rounds_at_block_edges"), "rates-blocks", Verdict::Pass, {"within -100 dBFS"}});
            // The ramp lasts as long as the first call. With 1-frame blocks just the first frame
            // is silenced (0/1), while with 512-frame blocks frame 256 is still at half level
            // (256/512). Afterwards the outputs agree, which makes this a WARN and not the FAIL
            // that block_edges gets.
            cases.push_back({fixture("fades_in_first_block"), "rates-blocks", Verdict::Warn,
                             {"1-frame blocks at 8000 Hz differ from 512-frame blocks by up to",
                              "agree within -100 dBFS after"}});
            // The ramp begins with the first call of more than 0 frames, so an empty call before
            // it does not use it up and changes nothing in the output.
            cases.push_back({fixture("fades_in_first_block"), "odd-calls", Verdict::Pass, {"calls of 0 frames"}});
        }
        // Outside the loop because it concerns LV2 alone: activate there clears the core, and the
        // fresh core draws a new noise seed. The output after activating again therefore differs
        // without any earlier audio being left behind.
        cases.push_back({"lv2/random_output", "lifecycle", Verdict::Warn,
                         {"not reproducible, so what activating again leaves is not compared"}});
        return cases;
    }()),
    faultCaseName);

// Finite output far beyond any gain a plug-in means is no audio either: every
// check that renders fails it.
INSTANTIATE_TEST_SUITE_P(
    AbsurdLevels, ValidateFaults,
    ::testing::ValuesIn([] {
        std::vector<FaultCase> cases;
        // latency and bad-samples are not in this list: Lv2Cases holds their rows for the same
        // fixture, with other wording and, for latency, a WARN instead of a FAIL.
        for (const char* check : {"lifecycle", "rates-blocks", "odd-calls", "silence", "parameters", "programs",
                                  "junk", "threads", "realtime"}) {
            // An amplitude of 1e30 is 20 * log10(1e30) = 600 dBFS: a finite number, so a check
            // that looked for NaN and infinity alone would let it through.
            cases.push_back({"lv2/outputs_huge", check, Verdict::Fail, {"unusable output", "1e+30 (+600 dBFS)"}});
        }
        return cases;
    }()),
    faultCaseName);

// Runs the whole catalogue on the instrument, which is silent until it gets a note: a check that
// compares its output without playing any would compare silence with silence and prove nothing.
TEST(ValidateChecks, AnInstrumentIsGivenNotesWhereTheOutputMayFollowThem) {
    for (const CheckDefinition& check : checkCatalogue()) {
        const CheckOutcome outcome = runOn("instrument", check.name);
        std::string details;
        for (const auto& line : outcome.result.details) details += line + "\n";
        // Whether notes were played is read from the details, so this wording has to stay in step
        // with what the checks print.
        const bool played = details.find("notes played: a C major chord") != std::string::npos;
        // Checks that make no instance of a plug-in without programs play nothing either.
        const std::string name = check.name;
        // The checks that have to play, whatever their definition says. Without this list, a check
        // that stopped playing would go unnoticed.
        const bool mustPlay = name == "lifecycle" || name == "rates-blocks" || name == "odd-calls" || name == "threads";
        if (played || mustPlay) {
            // Fails in two ways: a check from the list above played nothing, or a check played
            // although its definition does not declare it. A check that is neither listed nor
            // played is not judged here.
            EXPECT_TRUE(played && check.playsNotes) << check.name << ": " << outcome.result.reason << "\n" << details;
        }
        // WARN is accepted, so the test also holds where the heap cannot be watched.
        EXPECT_NE(outcome.result.verdict, Verdict::Fail) << check.name << ": " << outcome.result.reason;
    }
}

// Covers loading itself, before any check runs: the fixture raises SIGSEGV at the top of
// VSTPluginMain, and describePlugin has to turn that into an exception instead of taking the test
// down.
TEST(ValidateChecks, APluginThatCrashesWhileLoadingIsReportedWithTheStep) {
    RunSettings settings;
    settings.plugin = fixturePath("crashes_on_load");
    try {
        describePlugin(settings);
        // Reached only if nothing was thrown. FAIL also leaves the test, and an exception of
        // another type is not caught here, so GoogleTest reports it as a failure.
        FAIL() << "a crash while loading went unnoticed";
    } catch (const PluginLoadError& error) {
        const std::string message = error.what();
        // Both parts are needed: how the process ended, and below, the step it was in, which tells
        // a crash at the entry point from one later on.
        EXPECT_NE(message.find(kSegfaultEnding), std::string::npos) << message;
        EXPECT_NE(message.find("starting an effect"), std::string::npos) << message;
    }
}

}  // namespace
