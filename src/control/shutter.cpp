#include "control/shutter.h"

#include <chrono>
#include <thread>

#include "events/catalogue.h"
#include "events/event_writer.h"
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

constexpr SonyShutterStep sonyShutterSteps[] = {
    {"AutoFocus down", 0xD2C1, 2, 500},
    {"Capture down", 0xD2C2, 2, 400},
    {"Capture up", 0xD2C2, 1, 200},
    {"AutoFocus up", 0xD2C1, 1, 0},
};

}  // namespace

void triggerCanon(discovery::CameraRecord& record) {
    std::uint32_t rc = 0;
    HRESULT hr = wpd::ptpCommandNoData(record.device.get(), kCanonRemoteReleaseOn, {3, 0}, rc, false);
    if (ptp::succeeded(hr, rc)) hr = wpd::ptpCommandNoData(record.device.get(), kCanonRemoteReleaseOff, {3}, rc, false);
    events::emitEvent(ptp::succeeded(hr, rc) ? events::lines::canonShutterReleased(record.id)
                                             : events::lines::canonShutterFailed(record.id, hr, rc));
}

void triggerStandardPtp(discovery::CameraRecord& record) {
    std::uint32_t rc = 0;
    const HRESULT hr = wpd::ptpCommandNoData(record.device.get(), kInitiateCapture, {0, 0}, rc, false);
    events::emitEvent(ptp::succeeded(hr, rc) ? events::lines::standardShutterReleased(record.id)
                                             : events::lines::standardShutterFailed(record.id, hr, rc));
}

void triggerSony(discovery::CameraRecord& record) {
    for (const SonyShutterStep& step : sonyShutterSteps) {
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
    events::emitEvent(events::lines::sonyShutterReleased(record.id));
}

}  // namespace control
