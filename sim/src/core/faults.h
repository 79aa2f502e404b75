// Fault injection and call counting for every platform call of the simulated platform.
#pragma once

#include <string>

#include "sim/platform_api.h"

namespace sim::detail {

// Counts one call under `call` (and under `qualified`, when given) and returns the value
// injected for this occurrence, or 0 when the call should go ahead.
HRESULT checkFault(const char* call);
HRESULT checkFault(const char* call, const std::string& qualified);

}  // namespace sim::detail

// Returns the injected HRESULT from the calling method when a fault is due.
#define SIM_FAULT(name)                                                  \
    do {                                                                 \
        if (const HRESULT simFault_ = ::sim::detail::checkFault(name)) { \
            return simFault_;                                            \
        }                                                                \
    } while (0)

namespace sim::detail {

// Forgets every injected fault and every call count (World::reset).
void resetFaults();

}  // namespace sim::detail
