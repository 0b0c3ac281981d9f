// Small pieces of wording shared by the checks' one-line reasons.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// "1 program", "8 programs".
std::string counted(long count, std::string_view singular);
/// A number in as few digits as show it: "0.01", "1e+30", "-24".
std::string shortNumber(double value);
/// A number with a fixed count of decimals: "30.96".
std::string fixedNumber(double value, int decimals);
/// The text in double quotes, control and non-ASCII bytes escaped, at most
/// `maxShown` characters of it: plug-in texts go into one-line reasons.
std::string quotedText(std::string_view text, std::size_t maxShown = 40);
