/*
 * Presses the AutoFocus control, polls the camera's property data for the focus indication, and
 * releases the control again. Once the press has succeeded, each way out of the polling loop leads
 * to the release, so the control is not left held. The outcome gathered in the loop is returned
 * after that.
 */
#include "drivers/sony/sony_focus.h"

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "drivers/focus_failure.h"
#include "drivers/sony/property_data.h"
#include "drivers/sony/ptp_codes.h"
#include "drivers/sony/ptp_options.h"
#include "drivers/sony/settings_codes.h"
#include "wpd/busy.h"
#include "wpd/ptp_executor.h"

namespace drivers {
namespace {

// How long the camera may take to focus, read this often.
constexpr int kIndicationReads = 30;
// 30 reads with 100 ms before each make about three seconds, plus the time the reads themselves
// take.
constexpr auto kIndicationPause = std::chrono::milliseconds(100);

// The value goes out low byte first: 2 becomes 02 00.
wpd::PtpResult control(IPortableDevice* device, std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
    return wpd::ptpCommandWriteData(device, ptp::kOpSonyControlDevice, {ptp::kSonyControlAutoFocus}, bytes);
}

}  // namespace

camera::FocusResult sonyFocus(camera::Camera& camera) {
    constexpr std::uint16_t kPress = 2;
    constexpr std::uint16_t kRelease = 1;
    IPortableDevice* device = camera.device.get();
    const wpd::PtpResult press = control(device, kPress);
    if (!press.succeeded()) return focusFailure(press);
    camera::FocusResult result;
    for (int read = 0; read < kIndicationReads; ++read) {
        std::this_thread::sleep_for(kIndicationPause);
        std::vector<std::uint8_t> data;
        const wpd::PtpResult status = wpd::askWhileBusy([&] {
            data.clear();
            return wpd::ptpCommandReadData(device, ptp::kOpSonyGetAllExtDevicePropInfo, {}, data,
                                           sony::kCodeMayBeMissing);
        });
        // Leaves the loop rather than returning, because the control is still pressed here.
        if (!status.succeeded()) {
            result = focusFailure(status);
            break;
        }
        const std::optional<std::uint64_t> indication = sonyPropertyValue(data, ptp::kSonyPropFocusIndication);
        if (indication == ptp::kSonyFocusFound || indication == ptp::kSonyFocusFoundContinuous) {
            result.inFocus = true;
            break;
        }
        // Any other indication, or none in the data, means another read.
        if (indication == ptp::kSonyFocusNotFound || indication == ptp::kSonyFocusNotFoundContinuous) break;
    }
    const wpd::PtpResult release = control(device, kRelease);
    // A failure from the loop outranks a failed release, but a failed release replaces even a
    // found focus.
    if (!result.failure && !release.succeeded()) return focusFailure(release);
    return result;
}

}  // namespace drivers
