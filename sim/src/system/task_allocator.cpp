// The COM task allocator: malloc and free underneath, with a count of the blocks handed
// out and not yet freed. A fault injected under "CoTaskMemAlloc" (or "CoTaskMemRealloc")
// makes the call return null, as an exhausted allocator does.
#include <atomic>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/counters.h"
#include "core/faults.h"

namespace sim::detail {
namespace {

std::atomic<long> outstandingBlocks{0};

#if defined(__GLIBC__)
// The Windows heap keeps freed memory for reuse. glibc hands blocks above its thresholds
// back to the kernel at once, so a transfer that allocates and frees a few chunk-sized
// blocks per chunk (as WPD's values do) would pay a page fault for every page of every
// chunk. Keeping freed memory in the process, as Windows does, makes that cost vanish.
const bool heapKeepsFreedMemory = [] {
    // Static initialisation: no other thread runs yet.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);   // NOLINT(concurrency-mt-unsafe)
    mallopt(M_TRIM_THRESHOLD, 128 << 20);  // NOLINT(concurrency-mt-unsafe)
    return true;
}();
#endif

}  // namespace

long outstandingTaskBlockCount() { return outstandingBlocks.load(std::memory_order_relaxed); }

}  // namespace sim::detail

using sim::detail::outstandingBlocks;

LPVOID CoTaskMemAlloc(std::size_t cb) {
    if (sim::detail::checkFault("CoTaskMemAlloc") != S_OK) return nullptr;
    // A request for zero bytes still yields a distinct block that must be freed.
    void* block = std::malloc(cb == 0 ? 1 : cb);
    if (block != nullptr) outstandingBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

LPVOID CoTaskMemRealloc(LPVOID pv, std::size_t cb) {
    if (sim::detail::checkFault("CoTaskMemRealloc") != S_OK) return nullptr;
    if (pv == nullptr) {
        void* block = std::malloc(cb == 0 ? 1 : cb);
        if (block != nullptr) outstandingBlocks.fetch_add(1, std::memory_order_relaxed);
        return block;
    }
    if (cb == 0) {
        // Windows frees the block and returns null for a size of zero.
        std::free(pv);
        outstandingBlocks.fetch_sub(1, std::memory_order_relaxed);
        return nullptr;
    }
    // On failure the original block stays valid and counted.
    return std::realloc(pv, cb);
}

void CoTaskMemFree(LPVOID pv) {
    if (pv == nullptr) return;
    std::free(pv);
    outstandingBlocks.fetch_sub(1, std::memory_order_relaxed);
}
