// Process-wide counts of what the program still holds: live COM objects of the platform
// and blocks of the task allocator. The world reports them so tests can prove nothing leaked.
#pragma once

namespace sim::detail {

long liveObjectCount();
long outstandingTaskBlockCount();

}  // namespace sim::detail
