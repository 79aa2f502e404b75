/*
 * Releases a camera's shutter over PTP and reports the outcome as event lines. Each trigger
 * function sends its commands on the calling thread and judges each one by its HRESULT and its PTP
 * response code together. Success goes through reportReleased; a failure writes an error line of
 * that camera kind, with the codes of the command that failed.
 */
#include "control/shutter.h"

#include <chrono>
#include <string>
#include <thread>

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/output_options.h"
#include "wpd/ptp_executor.h"

namespace control {
namespace {

constexpr std::uint32_t kCanonRemoteReleaseOn = 0x9128;
constexpr std::uint32_t kCanonRemoteReleaseOff = 0x9129;
constexpr std::uint32_t kInitiateCapture = 0x100E;
constexpr std::uint32_t kSonyControlDevice = 0x9207;

struct SonyShutterStep {
    const char* label;
    std::uint32_t controlCode;
    std::uint16_t value;  // 2 = press, 1 = release; sent low byte first
    std::uint32_t pauseMs;
};

// Focus is pressed before capture and let go last, like a two-stage shutter button. The pauses add
// up to 1100 ms (500 + 400 + 200), which the caller waits out.
constexpr SonyShutterStep sonyShutterSteps[] = {
    {"AutoFocus down", 0xD2C1, 2, 500},
    {"Capture down", 0xD2C2, 2, 400},
    {"Capture up", 0xD2C2, 1, 200},
    {"AutoFocus up", 0xD2C1, 1, 0},
};

// The release message; protocol 2 follows it with shutter_released.
void reportReleased(const discovery::CameraRecord& record, std::string releasedLine) {
    events::emitEvent(releasedLine);
    if (events::outputOptions().protocol == 2) events::emitEvent(events::lines::shutterReleased(record.id));
}

}  // namespace

void triggerCanon(discovery::CameraRecord& record) {
    std::uint32_t rc = 0;
    HRESULT hr = wpd::ptpCommandNoData(record.device.get(), kCanonRemoteReleaseOn, {3, 0}, rc, false);
    // Sent only if the first command succeeded. It overwrites hr and rc, so the test below covers
    // both commands, and a failure line carries the codes of the one that failed.
    if (ptp::succeeded(hr, rc)) hr = wpd::ptpCommandNoData(record.device.get(), kCanonRemoteReleaseOff, {3}, rc, false);
    if (ptp::succeeded(hr, rc)) {
        reportReleased(record, events::lines::canonShutterReleased(record.id));
    } else {
        events::emitEvent(events::lines::canonShutterFailed(record.id, hr, rc));
    }
}

void triggerStandardPtp(discovery::CameraRecord& record) {
    std::uint32_t rc = 0;
    const HRESULT hr = wpd::ptpCommandNoData(record.device.get(), kInitiateCapture, {0, 0}, rc, false);
    if (ptp::succeeded(hr, rc)) {
        reportReleased(record, events::lines::standardShutterReleased(record.id));
    } else {
        events::emitEvent(events::lines::standardShutterFailed(record.id, hr, rc));
    }
}

void triggerSony(discovery::CameraRecord& record) {
    for (const SonyShutterStep& step : sonyShutterSteps) {
        // Split by hand so the order does not depend on the host's: a press, 2, goes out as the
        // bytes 02 00.
        const std::uint8_t value[2] = {static_cast<std::uint8_t>(step.value & 0xFF),
                                       static_cast<std::uint8_t>(step.value >> 8)};
        std::uint32_t rc = 0;
        const HRESULT hr = wpd::ptpCommandWriteData(record.device.get(), kSonyControlDevice, {step.controlCode}, value, rc);
        if (!ptp::succeeded(hr, rc)) {
            events::emitEvent(events::lines::sonyShutterFailed(record.id, step.label, hr, rc));
            return;
        }
        if (step.pauseMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseMs));
    }
    reportReleased(record, events::lines::sonyShutterReleased(record.id));
}

}  // namespace control
