/*
 * Shows progress by rewriting one stderr line in place with a carriage return, and closes that
 * line with a newline when the bar is destroyed.
 */
#include "host/common/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {
constexpr int kBarWidth = 40;
}

ProgressBar::ProgressBar(std::string label, bool quiet)
    : label_(std::move(label)), enabled_(!quiet && isatty(STDERR_FILENO) != 0) {}

ProgressBar::~ProgressBar() {
    if (enabled_ && shownPercent_ >= 0) {
        std::fputc('\n', stderr);
    }
}

void ProgressBar::update(double fraction) {
    if (!enabled_) {
        return;
    }
    // The cast drops the fraction, so 0.999 still shows 99%; a value of 37% then fills 37 * 40 /
    // 100 = 14 cells.
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
    if (percent == shownPercent_) {
        return;
    }
    shownPercent_ = percent;
    const int filled = percent * kBarWidth / 100;
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", label_.c_str(), std::string(filled, '#').c_str(),
                 std::string(kBarWidth - filled, '.').c_str(), percent);
    std::fflush(stderr);
}
