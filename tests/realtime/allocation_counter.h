#pragma once

#include <atomic>

/// Starts counting calls of malloc, calloc, realloc, free and the aligned allocators
/// (operator new and delete included), on every thread.
void startCountingHeapCalls();
/// Stops counting and returns how many calls were made since the start.
long stopCountingHeapCalls();
