// The count of live COM objects, kept by every ComObject's constructor and destructor.
#include <atomic>

#include "core/com_object.h"
#include "core/counters.h"

namespace sim::detail {
namespace {
std::atomic<long> liveObjects{0};
}  // namespace

void objectCreated() { liveObjects.fetch_add(1, std::memory_order_relaxed); }
void objectDestroyed() { liveObjects.fetch_sub(1, std::memory_order_relaxed); }
long liveObjectCount() { return liveObjects.load(std::memory_order_relaxed); }

}  // namespace sim::detail
