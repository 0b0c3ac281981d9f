// Small text helpers for reading what a user typed against what a plug-in calls
// its programs and parameters.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

/// `text` without leading and trailing white space.
std::string trimmed(const std::string& text);
/// Equal letter for letter, case ignored (ASCII).
bool sameIgnoringCase(const std::string& a, const std::string& b);
/// "a, b, c".
std::string joined(const std::vector<std::string>& items);

/// The whole of `text` as a number of that type, or nothing when anything is left
/// over or it does not fit.
template <typename Number>
std::optional<Number> parseWhole(const std::string& text) {
    Number number{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return number;
}
