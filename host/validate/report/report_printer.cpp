/*
 * Writes the report as plain text to the stream it was given, in whatever order the caller makes
 * its calls. Nothing is remembered between calls, so the totals in `summary` come from the list of
 * outcomes passed in, not from what `check` printed earlier.
 */
#include "host/validate/report/report_printer.h"

#include <algorithm>
#include <cstdio>

#include "host/validate/report/report_text.h"

namespace {
constexpr int kNameWidth = 12;
}

void ReportPrinter::header(const std::filesystem::path& plugin, const std::string& description) {
    out_ << "Validating " << plugin.string() << "\n" << description << "\n\n";
}

void ReportPrinter::check(const CheckOutcome& outcome) {
    char prefix[64];
    // Only the number, name and verdict go through the fixed buffer, where a longer text would be
    // cut; the reason is streamed separately and keeps its full length.
    std::snprintf(prefix, sizeof prefix, "%2d %-*s %s  ", outcome.check->number, kNameWidth, outcome.check->name,
                  verdictName(outcome.result.verdict));
    out_ << prefix << outcome.result.reason << "\n";
    if (verbose_) {
        for (const auto& detail : outcome.result.details) out_ << "       " << detail << "\n";
        char time[32];
        std::snprintf(time, sizeof time, "%.1f s", outcome.seconds);
        out_ << "       took " << time << "\n";
    }
    // Flushed per check, so that the line shows while the next check is still running.
    out_.flush();
}

void ReportPrinter::summary(const std::vector<CheckOutcome>& outcomes, uint64_t seed, double seconds) {
    const auto count = [&](Verdict verdict) {
        return std::count_if(outcomes.begin(), outcomes.end(),
                             [verdict](const CheckOutcome& o) { return o.result.verdict == verdict; });
    };
    char time[32];
    std::snprintf(time, sizeof time, "%.0f s", seconds);
    out_ << "\n"
         << counted(static_cast<long>(outcomes.size()), "check") << ": " << count(Verdict::Pass) << " PASS, "
         << count(Verdict::Warn) << " WARN, " << count(Verdict::Fail) << " FAIL (seed " << seed << ", " << time
         << ")\n";
    out_.flush();
}
