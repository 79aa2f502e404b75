/*
 * Counts the task-allocator blocks that are still allocated, by hooking into ole32's allocator.
 * Once startCountingTaskBlocks has registered the static spy, ole32 calls a hook before and after
 * each allocation, reallocation and free, and the hooks move one atomic counter up or down. Sizes
 * and pointers pass through unchanged, so the allocator behaves as it would without the spy.
 * outstandingTaskBlockCount reads the counter for the rest of the platform.
 */
#include "com_server/task_memory_spy.h"

#include <atomic>

#include "core/counters.h"
#include "sim/platform_api.h"

namespace sim::com_server {
namespace {

std::atomic<long> outstandingBlocks{0};

// What PreRealloc learnt, for PostRealloc on the same thread (ole32 calls the pair under
// its spy lock).
struct PendingRealloc {
    bool fromNothing = false;  // a reallocation of null allocates
    bool toNothing = false;    // a reallocation to 0 bytes frees
};
thread_local PendingRealloc pendingRealloc;

// Stateless apart from the counter; a static object with no reference count of its own.
class TaskMemorySpy final : public IMallocSpy {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMallocSpy)) {
            *ppv = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed, non-zero answers: the spy has static storage, so a Release must not lead to a delete.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T cbRequest) override { return cbRequest; }
    void* STDMETHODCALLTYPE PostAlloc(void* pActual) override {
        if (pActual != nullptr) outstandingBlocks.fetch_add(1, std::memory_order_relaxed);
        return pActual;
    }
    void* STDMETHODCALLTYPE PreFree(void* pRequest, BOOL fSpyed) override {
        // fSpyed is false for a block handed out before the spy was registered. It was never
        // added, so subtracting it would drive the count below the truth.
        if (pRequest != nullptr && fSpyed) outstandingBlocks.fetch_sub(1, std::memory_order_relaxed);
        return pRequest;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* pRequest, SIZE_T cbRequest, void** ppNewRequest, BOOL fSpyed) override {
        // Reallocating null to 16 bytes sets fromNothing, and a counted block to 0 bytes sets
        // toNothing. Growing a block from 16 to 32 bytes sets neither, as one block stays one
        // block.
        pendingRealloc = {pRequest == nullptr, pRequest != nullptr && cbRequest == 0 && fSpyed};
        *ppNewRequest = pRequest;
        return cbRequest;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* pActual, BOOL) override {
        // A failed allocation comes back as null and adds nothing.
        if (pendingRealloc.fromNothing && pActual != nullptr) outstandingBlocks.fetch_add(1, std::memory_order_relaxed);
        if (pendingRealloc.toNothing) outstandingBlocks.fetch_sub(1, std::memory_order_relaxed);
        pendingRealloc = {};
        return pActual;
    }
    void* STDMETHODCALLTYPE PreGetSize(void* pRequest, BOOL) override { return pRequest; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T cbActual, BOOL) override { return cbActual; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* pRequest, BOOL) override { return pRequest; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int fActual) override { return fActual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

TaskMemorySpy spy;

}  // namespace

void startCountingTaskBlocks() {
    if (FAILED(CoRegisterMallocSpy(&spy))) outstandingBlocks = -1;
}

}  // namespace sim::com_server

namespace sim::detail {

long outstandingTaskBlockCount() { return com_server::outstandingBlocks.load(std::memory_order_relaxed); }

}  // namespace sim::detail
