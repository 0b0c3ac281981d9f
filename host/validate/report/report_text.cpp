/*
 * Builds the short strings that reasons are made of, each function independent of the others and
 * without state.
 */
#include "host/validate/report/report_text.h"

#include <algorithm>
#include <cstdio>

std::string counted(long count, std::string_view singular) {
    return std::to_string(count) + " " + std::string(singular) + (count == 1 ? "" : "s");
}

std::string shortNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string fixedNumber(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string quotedText(std::string_view text, std::size_t maxShown) {
    std::string result = "\"";
    // `maxShown` counts bytes of the source, not of the result: an escaped byte takes four
    // characters, so 40 bytes can give 160.
    for (std::size_t i = 0; i < std::min(text.size(), maxShown); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Quote and backslash are escaped too, so neither can be mistaken for the closing quote or
        // an escape; a newline becomes \x0a.
        if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
            result += static_cast<char>(byte);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            result += escape;
        }
    }
    if (text.size() > maxShown) result += "...";
    return result + "\"";
}
