#include "lv2/turtle_text.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

std::string turtleString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string turtleFloat(float value) {
    // Fixed notation, the fewest digits that give the float back (and never a
    // locale's decimal comma).
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (result.ec != std::errc()) throw std::runtime_error("no decimal for a port value");
    std::string literal(text, result.ptr);
    // Hosts may read the literal as a double and round that to float.
    if (static_cast<float>(std::strtod(literal.c_str(), nullptr)) != value)
        throw std::runtime_error("no exact decimal for the port value " + literal);
    if (literal.find('.') == std::string::npos) literal += ".0";
    return literal;
}

std::string slugOf(const std::string& name) {
    std::string slug;
    bool gap = false;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !slug.empty()) slug += '-';
            slug += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            gap = false;
        } else {
            gap = true;
        }
    }
    return slug;
}
