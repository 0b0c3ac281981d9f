/*
 * Keeps the fixed table of checks and turns the names or numbers a user gives into pointers to its
 * entries. Selection first makes sure that each wanted text matches an entry and only then
 * collects, so an unknown one throws before anything is selected. The pointers lead into static
 * storage: callers may keep them and must not free them.
 */
#include "host/validate/checks/check_catalogue.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "host/validate/checks/checks.h"

namespace {

constexpr std::array kCatalogue = {
    CheckDefinition{1, "identity", checkIdentity},
    CheckDefinition{2, "lifecycle", checkLifecycle, true},
    CheckDefinition{3, "rates-blocks", checkRatesAndBlocks, true},
    CheckDefinition{4, "odd-calls", checkOddCalls, true},
    CheckDefinition{5, "latency", checkLatency},
    CheckDefinition{6, "silence", checkSilence},
    CheckDefinition{7, "bad-samples", checkBadSamples, true},
    CheckDefinition{8, "parameters", checkParameters, true},
    CheckDefinition{9, "programs", checkPrograms, true},
    CheckDefinition{10, "junk", checkJunk},
    CheckDefinition{11, "threads", checkThreads, true},
    CheckDefinition{12, "realtime", checkRealTime, true},
};

bool matches(const CheckDefinition& check, const std::string& wanted) {
    // Whole texts are compared, with case: "3" and "rates-blocks" both match check 3, "03" does
    // not.
    return wanted == check.name || wanted == std::to_string(check.number);
}

}  // namespace

std::span<const CheckDefinition> checkCatalogue() { return kCatalogue; }

std::vector<const CheckDefinition*> selectChecks(const std::vector<std::string>& wanted) {
    for (const std::string& name : wanted) {
        if (std::none_of(kCatalogue.begin(), kCatalogue.end(),
                         [&](const auto& check) { return matches(check, name); })) {
            std::string known;
            for (const auto& check : kCatalogue) known += std::string(known.empty() ? "" : ", ") + check.name;
            throw std::invalid_argument("no check called '" + name + "'; the checks are " + known +
                                        " (or their numbers 1 to " + std::to_string(kCatalogue.size()) + ")");
        }
    }
    std::vector<const CheckDefinition*> selected;
    // Walking the table, not the wanted list, gives table order and drops duplicates: "latency",
    // "1", "5" selects identity, then latency once.
    for (const auto& check : kCatalogue) {
        if (wanted.empty() ||
            std::any_of(wanted.begin(), wanted.end(), [&](const auto& name) { return matches(check, name); })) {
            selected.push_back(&check);
        }
    }
    return selected;
}
