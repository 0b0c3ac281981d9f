// The report: a header naming the plug-in, one line per check as it finishes, and
// the count of each verdict at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "host/validate/report/check_runner.h"

class ReportPrinter {
public:
    /// `verbose`: each check's details and time under its line.
    ReportPrinter(std::ostream& out, bool verbose) : out_(out), verbose_(verbose) {}

    void header(const std::filesystem::path& plugin, const std::string& description);
    void check(const CheckOutcome& outcome);
    void summary(const std::vector<CheckOutcome>& outcomes, uint64_t seed, double seconds);

private:
    std::ostream& out_;
    bool verbose_;
};
