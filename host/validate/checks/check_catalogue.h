// The checks in the order they run, with the names users select them by.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/validate/instance/check_context.h"
#include "host/validate/report/check_result.h"

struct CheckDefinition {
    int number;
    const char* name;
    CheckResult (*run)(const CheckContext& context);
    /// Whether an instrument gets notes while it runs: not where the output must
    /// follow the input alone (a delay measured, silence kept).
    bool playsNotes = false;
};

std::span<const CheckDefinition> checkCatalogue();

/// The checks named (by name or number) in catalogue order, all of them for an
/// empty list. Throws std::invalid_argument, listing the names, for an unknown one.
std::vector<const CheckDefinition*> selectChecks(const std::vector<std::string>& wanted);
