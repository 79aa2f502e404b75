#include "drivers/canon/canon_focus.h"

#include "drivers/canon/ptp_codes.h"
#include "drivers/canon/settings_codes.h"
#include "wpd/ptp_executor.h"

namespace drivers {

camera::FocusResult canonFocus(camera::Camera& camera) {
    IPortableDevice* device = camera.device.get();
    // The second parameter 0 asks for autofocus.
    const wpd::PtpResult press = wpd::ptpCommandNoData(device, ptp::kOpCanonRemoteReleaseOn, {ptp::kCanonHalfPress, 0});
    const bool noFocus = press.hr >= 0 && press.responseCode() == ptp::kRcCanonNoFocus;
    if (!press.succeeded() && !noFocus) {
        return {events::lines::failures::focus(press.hr, press.responseCode()), false};
    }
    const wpd::PtpResult release = wpd::ptpCommandNoData(device, ptp::kOpCanonRemoteReleaseOff, {ptp::kCanonHalfPress});
    if (!release.succeeded()) return {events::lines::failures::focus(release.hr, release.responseCode()), false};
    return {std::nullopt, !noFocus};
}

}  // namespace drivers
