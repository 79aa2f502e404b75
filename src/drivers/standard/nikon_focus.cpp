/*
 * Starts the autofocus drive, then asks for readiness until the camera stops answering busy or
 * five seconds have gone. A drive that is refused ends the call before any readiness poll.
 */
#include "drivers/standard/nikon_focus.h"

#include <chrono>

#include "drivers/focus_failure.h"
#include "drivers/standard/ptp_codes.h"
#include "wpd/busy.h"
#include "wpd/ptp_executor.h"

namespace drivers {
namespace {

// How long the camera may take to focus (DeviceReady answers busy until then).
constexpr auto kFocusWithin = std::chrono::seconds(5);

}  // namespace

camera::FocusResult nikonFocus(camera::Camera& camera) {
    IPortableDevice* device = camera.device.get();
    const wpd::PtpResult drive = wpd::ptpCommandNoData(device, ptp::kOpNikonAfDrive, {});
    if (!drive.succeeded()) return focusFailure(drive);
    const wpd::PtpResult ready =
        wpd::askWhileBusy([&] { return wpd::ptpCommandNoData(device, ptp::kOpNikonDeviceReady, {}); }, {},
                          std::chrono::duration_cast<std::chrono::milliseconds>(kFocusWithin));
    if (ready.succeeded()) return {std::nullopt, true};
    // The response code counts only when the call itself went through (hr not negative). Missing
    // focus is then a normal result without a failure, unlike the other errors below.
    if (ready.hr >= 0 && ready.responseCode() == ptp::kRcNikonOutOfFocus) return {std::nullopt, false};
    return focusFailure(ready);
}

}  // namespace drivers
