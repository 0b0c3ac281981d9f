// What the child process that ran a render tells the command: enough to check the
// written file and to warn about what happened on the way. Travels as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RenderSummary {
    int64_t framesWritten = 0;
    int64_t clipped = 0;
    int64_t nonFinite = 0;  // in what came out of the plug-in
    int64_t inputNonFinite = 0;
    int64_t nonFiniteZeroed = 0;  // 1 if they were written as 0
    int64_t inputFramesRead = 0;
    int64_t inputFramesPromised = 0;  // -1: the input does not say
    int64_t latency = 0;
    int64_t lateLatency = -1;  // the delay the plug-in changed to too late, or -1
    std::vector<std::string> programWarnings;  // one line each

    std::string text() const;
    static RenderSummary parse(const std::string& text);
};
