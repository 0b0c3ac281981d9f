/*
 * Turns a render's summary into text and back: one line of space-separated numbers, then one line
 * per warning. Both directions walk the same field list, so its order is the format.
 */
#include "host/commands/render_summary.h"

#include <array>
#include <sstream>
#include <string>

namespace {

// Must equal the length of the list below; a larger value would leave null pointers for text and
// parse to dereference.
constexpr std::size_t kFields = 9;

std::array<int64_t*, kFields> fieldsOf(RenderSummary& summary) {
    return {&summary.framesWritten,   &summary.clipped,         &summary.nonFinite, &summary.nonFiniteZeroed,
            &summary.inputFramesRead, &summary.inputFramesPromised, &summary.latency, &summary.lateLatency,
            &summary.inputNonFinite};
}

}  // namespace

std::string RenderSummary::text() const {
    RenderSummary copy = *this;
    std::ostringstream out;
    for (const int64_t* field : fieldsOf(copy)) {
        out << *field << ' ';
    }
    for (const std::string& warning : programWarnings) out << '\n' << warning;
    return out.str();
}

RenderSummary RenderSummary::parse(const std::string& text) {
    RenderSummary summary;
    std::istringstream in(text);
    for (int64_t* field : fieldsOf(summary)) {
        in >> *field;
    }
    std::string line;
    std::getline(in, line);  // the rest of the numbers' line
    while (std::getline(in, line)) summary.programWarnings.push_back(line);
    return summary;
}
