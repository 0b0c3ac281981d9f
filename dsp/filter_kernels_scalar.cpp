#include "dsp/filter_kernels.h"

#include "dsp/oversampling.h"

float dotProduct4LaneScalar(const float* a, const float* b, int length) {
    float partial[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < length; i += 4)
        for (int lane = 0; lane < 4; ++lane) partial[lane] = partial[lane] + a[i + lane] * b[i + lane];
    return (partial[0] + partial[1]) + (partial[2] + partial[3]);
}

void upsampleFrameScalar(const float* historyLeft, const float* historyRight, const float* rows, float* outLeft,
                         float* outRight) {
    for (int phase = 0; phase < kOversampling; ++phase) {
        const float* row = rows + kUpsampleRowLength * phase;
        outLeft[phase] = dotProduct4LaneScalar(historyLeft, row, kHistoryFrames);
        outRight[phase] = dotProduct4LaneScalar(historyRight, row, kHistoryFrames);
    }
}

void decimateFrameScalar(const float* oversampledLeft, const float* oversampledRight, const float* coefficients,
                         float& left, float& right) {
    left = dotProduct4LaneScalar(oversampledLeft, coefficients, kOversampledLength);
    right = dotProduct4LaneScalar(oversampledRight, coefficients, kOversampledLength);
}
