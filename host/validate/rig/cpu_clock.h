// The CPU time this thread has used: unlike the wall clock it does not grow while
// other programs have the processor, so costs compare fairly on a busy machine.
#pragma once

#include <time.h>

inline double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}
