// The members of World that reach the platform core: fault injection, call counts and the
// counters of what is still alive.
#include "sim/world.h"

#include "core/counters.h"
#include "core/fault_registry.h"

namespace sim {

void World::injectFault(const std::string& call, int occurrence, HRESULT hr) {
    detail::injectFault(call, occurrence, hr, false);
}

void World::injectFaultFrom(const std::string& call, int occurrence, HRESULT hr) {
    detail::injectFault(call, occurrence, hr, true);
}

void World::clearFaults() { detail::clearFaults(); }

std::uint64_t World::callCount(const std::string& call) const { return detail::callCount(call); }

long World::liveComObjects() const { return detail::liveObjectCount(); }

long World::outstandingTaskBlocks() const { return detail::outstandingTaskBlockCount(); }

}  // namespace sim
