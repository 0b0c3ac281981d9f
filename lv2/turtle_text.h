// Literals for the Turtle files of the bundle.
#pragma once

#include <string>

/// A quoted string literal, with quotes and backslashes escaped.
std::string turtleString(const std::string& text);

/// The shortest decimal literal that reads back as exactly `value`, also when the
/// reader parses it as a double and then rounds to float. Always a decimal literal
/// (never an integer), so hosts read it as a float.
std::string turtleFloat(float value);

/// The lower-case words of `name` joined by hyphens: "Mild Saturation" gives "mild-saturation".
std::string slugOf(const std::string& name);
