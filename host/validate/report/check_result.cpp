/*
 * Gathers findings as they come and condenses them into a verdict, a reason and details. `add`
 * keeps the worst verdict, its first text and its count, and `result` reads these without changing
 * them.
 */
#include "host/validate/report/check_result.h"

const char* verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Pass:
            return "PASS";
        case Verdict::Warn:
            return "WARN";
        case Verdict::Fail:
            return "FAIL";
    }
    return "?";
}

void Findings::fail(const std::string& text) { add(Verdict::Fail, text); }
void Findings::warn(const std::string& text) { add(Verdict::Warn, text); }
void Findings::note(const std::string& text) { details_.push_back(text); }

void Findings::add(Verdict verdict, const std::string& text) {
    details_.push_back(std::string(verdictName(verdict)) + ": " + text);
    // Relies on `Verdict` being declared from best to worst. After a WARN, two FAILs and another
    // WARN, the reason is the first FAIL "(and 1 more)", while the details hold all four.
    if (verdict > worst_) {
        worst_ = verdict;
        firstOfWorst_ = text;
        countOfWorst_ = 1;
    } else if (verdict == worst_) {
        ++countOfWorst_;
    }
}

CheckResult Findings::result(const std::string& passSummary) const {
    CheckResult result;
    result.verdict = worst_;
    result.details = details_;
    if (worst_ == Verdict::Pass) {
        result.reason = passSummary;
        return result;
    }
    result.reason = firstOfWorst_;
    if (countOfWorst_ > 1) {
        result.reason += " (and " + std::to_string(countOfWorst_ - 1) + " more)";
    }
    result.details.insert(result.details.begin(), "tried: " + passSummary);
    return result;
}
