/*
 * Trims, compares and joins short strings, working byte by byte.
 */
#include "host/commands/choice_text.h"

#include <algorithm>
#include <cctype>
#include <iterator>

std::string trimmed(const std::string& text) {
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    // The backward search stops at `begin`, so text of nothing but white space gives an empty
    // string.
    const auto end = std::find_if_not(text.rbegin(), std::make_reverse_iterator(begin), isSpace).base();
    return std::string(begin, end);
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) {
        // The separator depends on the text so far, so empty items at the front leave no comma.
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}
