// The demo's picture: per program, a few cycles of a sine before and after, and
// the levels of the harmonics the program adds.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ProgramPortrait {
    std::string name;
    std::vector<float> before;  // a few cycles of the test sine, mono
    std::vector<float> after;   // the same stretch of the output, delay removed
    std::vector<double> harmonicLevelsDb;  // entry 0 the fundamental, from harmonicLevels
};

/// Draws all portraits into one PNG, written through a temporary file. Throws
/// std::runtime_error naming the file when it cannot be written.
void drawDemoPicture(const std::filesystem::path& png, const std::vector<ProgramPortrait>& portraits,
                     double toneFrequency);
