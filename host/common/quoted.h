// A file name as messages show it: in single quotes, so that spaces and empty
// names stay visible.
#pragma once

#include <filesystem>
#include <string>

inline std::string quoted(const std::filesystem::path& path) {
    // Appended piece by piece: "'" + string would do, but g++ 12 then warns
    // falsely about overlapping copies (-Wrestrict) in optimised sanitizer builds.
    std::string text = "'";
    text += path.string();
    text += '\'';
    return text;
}
