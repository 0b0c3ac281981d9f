// Where the fixture effects of these tests are built, one per fault: VST 2.4
// binaries by name, LV2 bundle folders by "lv2/" and the name.
#pragma once

#include <filesystem>
#include <string>

inline std::filesystem::path fixturePath(const std::string& name) {
    const bool lv2 = name.starts_with("lv2/");
    return std::filesystem::path(VALIDATE_FIXTURE_DIR) / (name + (lv2 ? ".lv2" : ".so"));
}
