#include "drivers/canon/canon_focus.h"

#include <chrono>
#include <thread>

#include "drivers/canon/canon_busy.h"
#include "drivers/canon/focus_records.h"
#include "drivers/canon/ptp_codes.h"
#include "drivers/canon/settings_codes.h"
#include "wpd/ptp_executor.h"

namespace drivers {
namespace {

namespace failures = events::lines::failures;

// The records of the autofocus come with the polls right after the half press answers; they
// are read for this long at most, this often, unless they decide sooner.
constexpr auto kWatchWithin = std::chrono::milliseconds(1000);
constexpr auto kWatchPause = std::chrono::milliseconds(50);

struct Watched {
    std::optional<bool> inFocus;  // nothing when the records told nothing
    wpd::PtpResult status;        // the last read's
};

Watched watchFocus(camera::Camera& camera, CanonEvents& events) {
    Watched watched;
    CanonFocusVerdict verdict;
    const auto giveUp = std::chrono::steady_clock::now() + kWatchWithin;
    while (true) {
        const CanonEvents::Read read = events.readWhileBusy(camera, canon::timeLeft(giveUp));
        watched.status = read.status;
        const bool busy = canon::busyCodes().answered(read.status);
        if (!read.status.succeeded() && !busy) return watched;
        for (CanonFocusSign sign : read.focus) verdict.see(sign);
        if (verdict.decided() || std::chrono::steady_clock::now() + kWatchPause >= giveUp) break;
        std::this_thread::sleep_for(kWatchPause);
    }
    watched.inFocus = verdict.inFocus();
    return watched;
}

}  // namespace

camera::FocusResult canonFocus(camera::Camera& camera, CanonEvents& events) {
    IPortableDevice* device = camera.device.get();
    // The second parameter 0 asks for autofocus.
    const wpd::PtpResult press = wpd::ptpCommandNoData(device, ptp::kOpCanonRemoteReleaseOn, {ptp::kCanonHalfPress, 0});
    const bool noFocus = press.hr >= 0 && press.responseCode() == ptp::kRcCanonNoFocus;
    if (!press.succeeded() && !noFocus) return {failures::focus(press.hr, press.responseCode()), false};
    Watched watched;
    if (!noFocus) watched = watchFocus(camera, events);
    const wpd::PtpResult release = wpd::ptpCommandNoData(device, ptp::kOpCanonRemoteReleaseOff, {ptp::kCanonHalfPress});
    if (!noFocus && !watched.status.succeeded() && !canon::busyCodes().answered(watched.status)) {
        return {failures::focus(watched.status.hr, watched.status.responseCode()), false};
    }
    if (!release.succeeded()) return {failures::focus(release.hr, release.responseCode()), false};
    return {std::nullopt, !noFocus && watched.inFocus.value_or(true)};
}

}  // namespace drivers
