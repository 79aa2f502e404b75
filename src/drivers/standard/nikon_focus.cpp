#include "drivers/standard/nikon_focus.h"

#include <chrono>
#include <thread>

#include "drivers/focus_failure.h"
#include "drivers/standard/ptp_codes.h"
#include "wpd/ptp_executor.h"

namespace drivers {
namespace {

constexpr auto kReadyPause = std::chrono::milliseconds(20);
// How long the camera may take to focus (DeviceReady answers busy until then).
constexpr int kReadyPolls = 250;

}  // namespace

camera::FocusResult nikonFocus(camera::Camera& camera) {
    IPortableDevice* device = camera.device.get();
    const wpd::PtpResult drive = wpd::ptpCommandNoData(device, ptp::kOpNikonAfDrive, {});
    if (!drive.succeeded()) return focusFailure(drive);
    wpd::PtpResult ready;
    for (int poll = 0; poll < kReadyPolls; ++poll) {
        ready = wpd::ptpCommandNoData(device, ptp::kOpNikonDeviceReady, {});
        if (ready.hr < 0 || ready.responseCode() != ptp::kRcDeviceBusy) break;
        std::this_thread::sleep_for(kReadyPause);
    }
    if (ready.succeeded()) return {std::nullopt, true};
    if (ready.hr >= 0 && ready.responseCode() == ptp::kRcNikonOutOfFocus) return {std::nullopt, false};
    return focusFailure(ready);
}

}  // namespace drivers
