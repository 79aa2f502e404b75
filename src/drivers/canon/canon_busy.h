// What an EOS body answers when it cannot serve an operation now but will soon: DeviceBusy,
// or ObjectNotReady (while it writes its card, starts its live view, or has no frame yet).
#pragma once

#include <algorithm>
#include <chrono>

#include "drivers/canon/ptp_codes.h"
#include "wpd/busy.h"

namespace drivers::canon {

inline wpd::BusyCodes busyCodes() { return {ptp::kRcCanonObjectNotReady}; }

// What is left of the time until `until`; none once it has passed.
inline std::chrono::milliseconds timeLeft(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

}  // namespace drivers::canon
