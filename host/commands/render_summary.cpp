#include "host/commands/render_summary.h"

#include <array>
#include <sstream>

namespace {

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
    return out.str();
}

RenderSummary RenderSummary::parse(const std::string& text) {
    RenderSummary summary;
    std::istringstream in(text);
    for (int64_t* field : fieldsOf(summary)) {
        in >> *field;
    }
    return summary;
}
