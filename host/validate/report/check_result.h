// What one check found: PASS, WARN or FAIL with a one-line reason, and the lines
// behind that reason for anyone who asks for them.
#pragma once

#include <string>
#include <vector>

enum class Verdict { Pass, Warn, Fail };

/// "PASS", "WARN" or "FAIL".
const char* verdictName(Verdict verdict);

struct CheckResult {
    Verdict verdict = Verdict::Pass;
    std::string reason;
    std::vector<std::string> details;
};

/// Collects what a check finds while it runs. The reason reported is the first of
/// the worst findings, so that a FAIL is never hidden behind a WARN found earlier.
class Findings {
public:
    void fail(const std::string& text);
    void warn(const std::string& text);
    /// A fact worth showing in the details that changes no verdict.
    void note(const std::string& text);

    bool failed() const { return worst_ == Verdict::Fail; }

    /// `passSummary` says what was tried; it is the reason when nothing went wrong.
    CheckResult result(const std::string& passSummary) const;

private:
    void add(Verdict verdict, const std::string& text);

    Verdict worst_ = Verdict::Pass;
    std::string firstOfWorst_;
    int countOfWorst_ = 0;
    std::vector<std::string> details_;
};
