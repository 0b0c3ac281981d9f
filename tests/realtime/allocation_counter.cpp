// Counts every heap call the process makes while counting is on, by standing in
// for the C allocator in front of glibc's own. operator new and delete go through
// these too. Linked only into the real-time test binary, never with sanitizers
// (they bring their own allocator).
#include "allocation_counter.h"

#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long> heapCalls{0};

inline void noteCall() {
    if (counting.load(std::memory_order_relaxed)) heapCalls.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

void startCountingHeapCalls() {
    heapCalls = 0;
    counting = true;
}

long stopCountingHeapCalls() {
    counting = false;
    return heapCalls.load();
}

extern "C" {
void* malloc(size_t size) {
    noteCall();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    noteCall();
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    noteCall();
    return __libc_realloc(block, size);
}
void free(void* block) {
    if (block) noteCall();
    __libc_free(block);
}
void* memalign(size_t alignment, size_t size) {
    noteCall();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    noteCall();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, size_t alignment, size_t size) {
    noteCall();
    *block = __libc_memalign(alignment, size);
    return *block ? 0 : 12;  // ENOMEM
}
}
