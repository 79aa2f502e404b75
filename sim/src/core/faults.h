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

// The Win32 error a call that reports failure through GetLastError sets when a fault is
// injected into it: the code inside a Win32 HRESULT, ERROR_GEN_FAILURE for any other value.
inline DWORD win32ErrorOf(HRESULT hr) {
    const auto bits = static_cast<std::uint32_t>(hr);
    return (bits & 0xFFFF0000u) == 0x80070000u ? (bits & 0xFFFFu) : ERROR_GEN_FAILURE;
}

// Forgets every injected fault and every call count (World::reset).
void resetFaults();

// While one of these lives on a thread, the platform calls made on that thread are neither
// counted nor failed. The platform wraps the work it does on its own behalf in one (for
// example a device filling the values it returns), so that call counts and injected faults
// mean the calls the program makes. Scopes nest.
class InternalCallScope {
public:
    InternalCallScope();
    ~InternalCallScope();
    InternalCallScope(const InternalCallScope&) = delete;
    InternalCallScope& operator=(const InternalCallScope&) = delete;
};

}  // namespace sim::detail
