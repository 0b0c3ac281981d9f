/*
 * Defines the C allocation functions under their standard names. Each one adds to a per-thread
 * counter if its thread is being watched, then hands the request to the matching __libc_ entry
 * point. startWatchingHeap and stopWatchingHeap must bracket the measured stretch on the same
 * thread, because both the switch and the counter are thread-local.
 */
#include "host/validate/rig/heap_watch.h"

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#error "heap_watch.cpp replaces the allocator; sanitizer builds use heap_watch_unavailable.cpp"
#endif

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* block);
}

namespace {

// Initial-exec: reaching a thread-local must not itself call the allocator.
__attribute__((tls_model("initial-exec"))) thread_local bool tWatching = false;
__attribute__((tls_model("initial-exec"))) thread_local long tHeapCalls = 0;

inline void noteHeapCall() {
    if (tWatching) ++tHeapCalls;
}

}  // namespace

bool heapWatchAvailable() { return true; }

void startWatchingHeap() {
    // A second start without a stop in between throws away the count so far.
    tHeapCalls = 0;
    tWatching = true;
}

long stopWatchingHeap() {
    tWatching = false;
    return tHeapCalls;
}

extern "C" {

void* malloc(size_t size) {
    noteHeapCall();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    noteHeapCall();
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
    noteHeapCall();
    return __libc_realloc(block, size);
}

void free(void* block) {
    // Freeing null is a no-op in C, so it does not count as a heap call.
    if (block != nullptr) noteHeapCall();
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size) {
    noteHeapCall();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    noteHeapCall();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, size_t alignment, size_t size) {
    noteHeapCall();
    void* result = __libc_memalign(alignment, size);
    // Failure is reported through the return value, and `*block` keeps its old content.
    if (result == nullptr) return ENOMEM;
    *block = result;
    return 0;
}

void* valloc(size_t size) {
    noteHeapCall();
    return __libc_valloc(size);
}

void* pvalloc(size_t size) {
    noteHeapCall();
    return __libc_pvalloc(size);
}

}  // extern "C"
