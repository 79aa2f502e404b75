// The fault registry behind World's fault injection and call counts (faults.h holds the
// side the platform's calls use).
#pragma once

#include <cstdint>
#include <string_view>

#include "sim/platform_api.h"

namespace sim::detail {

// Fails the occurrence-th call of `call`, counted from now (1-based), with hr; when
// `continuing`, every call from that one on fails.
void injectFault(std::string_view call, int occurrence, HRESULT hr, bool continuing);
// Drops every pending fault; call counts stay.
void clearFaults();
// Calls counted under `call` since the last resetFaults().
std::uint64_t callCount(std::string_view call);

}  // namespace sim::detail
