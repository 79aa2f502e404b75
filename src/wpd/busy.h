// A camera that answers "busy" (DeviceBusy on every maker; a maker may name more codes, a
// Canon's ObjectNotReady) cannot serve the operation now but will soon: the operation is
// asked again after a short pause, with a growing back-off, until the camera answers
// otherwise or the time allowed has passed. A busy answer is never a failure of its own.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <thread>
#include <utility>

#include "wpd/ptp.h"
#include "wpd/ptp_codes.h"
#include "wpd/ptp_executor.h"

namespace wpd {

// How long an operation is asked again by default, and its first and longest pause.
constexpr std::chrono::milliseconds kBusyWithin{2000};
constexpr std::chrono::milliseconds kBusyFirstPause{10};
constexpr std::chrono::milliseconds kBusyLongestPause{100};

// The response codes that mean busy: DeviceBusy and the maker's own (none, or a Canon's
// ObjectNotReady, a Nikon's).
class BusyCodes {
public:
    BusyCodes() = default;
    BusyCodes(std::initializer_list<std::uint16_t> extra) {
        for (std::uint16_t code : extra) {
            if (count_ < kMaxExtra) extra_[count_++] = code;
        }
    }
    // The camera answered (the exchange itself succeeded) with one of these codes.
    bool answered(const PtpResult& result) const {
        if (!SUCCEEDED(result.hr) || !result.response) return false;
        const std::uint32_t rc = *result.response;
        if (rc == ptp::kRcDeviceBusy) return true;
        return std::find(extra_, extra_ + count_, rc) != extra_ + count_;
    }

private:
    static constexpr std::size_t kMaxExtra = 4;
    std::uint16_t extra_[kMaxExtra] = {};
    std::size_t count_ = 0;
};

// Runs `operation` (returning a PtpResult) and runs it again while the camera answers busy,
// pausing 10 ms, then twice as long each time up to 100 ms, for up to `within` in all. The
// last answer is returned: busy only when the camera was still busy when the time ran out.
template <class Operation>
PtpResult askWhileBusy(Operation&& operation, const BusyCodes& busy = {},
                       std::chrono::milliseconds within = kBusyWithin) {
    const auto giveUp = std::chrono::steady_clock::now() + within;
    std::chrono::milliseconds pause = kBusyFirstPause;
    while (true) {
        PtpResult result = operation();
        if (!busy.answered(result)) return result;
        const auto now = std::chrono::steady_clock::now();
        if (now >= giveUp) return result;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, giveUp - now));
        pause = std::min(pause * 2, kBusyLongestPause);
    }
}

}  // namespace wpd
