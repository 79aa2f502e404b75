// PTP values shared by everything that talks to cameras.
#pragma once

#include <cstdint>
#include <vector>

#include "wpd/ptp_codes.h"

namespace ptp {

using Params = std::vector<std::uint32_t>;

// An operation succeeded when its transport status is not negative and the camera
// answered OK.
inline bool succeeded(std::int32_t hr, std::uint32_t responseCode) { return hr >= 0 && responseCode == kRcOk; }

}  // namespace ptp
