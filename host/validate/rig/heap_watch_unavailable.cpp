// The stand-in for builds with a sanitizer, which brings its own allocator.
#include "host/validate/rig/heap_watch.h"

bool heapWatchAvailable() { return false; }
void startWatchingHeap() {}
long stopWatchingHeap() { return 0; }
