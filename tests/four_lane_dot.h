// The dot product grouping of the oversampling filters, written out plainly as the
// tests' own reference: lane k sums positions k, k + 4, k + 8, ... from the lowest
// up, starting at +0, and the lanes combine as (s0 + s1) + (s2 + s3).
#pragma once

inline float fourLaneDot(const float* a, const float* b, int n) {
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < n; ++i) lanes[i % 4] = lanes[i % 4] + a[i] * b[i];
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}
