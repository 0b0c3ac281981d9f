// A one-line progress bar on stderr, drawn only for a person watching a terminal:
// redirected output and logs stay free of carriage-return noise.
#pragma once

#include <string>

class ProgressBar {
public:
    /// Draws nothing when `quiet` is set or stderr is not a terminal.
    ProgressBar(std::string label, bool quiet);
    /// Ends the line if anything was drawn.
    ~ProgressBar();

    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    /// `fraction` from 0 to 1; redraws only when the shown percentage changes.
    void update(double fraction);

private:
    std::string label_;
    bool enabled_;
    int shownPercent_ = -1;
};
