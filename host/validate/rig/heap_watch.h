// Counts the heap calls (malloc, free and their kin, operator new and delete
// included) that the calling thread makes while watching is on. The program that
// links this stands in for the C allocator in front of glibc's own, so a plug-in
// loaded into it is watched too. Builds with a sanitizer get a stand-in that
// watches nothing: the sanitizer owns the allocator there.
#pragma once

/// False where the allocator cannot be watched.
bool heapWatchAvailable();
/// Starts counting this thread's heap calls from 0.
void startWatchingHeap();
/// Stops counting and returns this thread's heap calls since the start.
long stopWatchingHeap();
