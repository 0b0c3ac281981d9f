// Where the fixture effects of these tests are built, one per fault.
#pragma once

#include <filesystem>
#include <string>

inline std::filesystem::path fixturePath(const std::string& name) {
    return std::filesystem::path(VALIDATE_FIXTURE_DIR) / (name + ".so");
}
