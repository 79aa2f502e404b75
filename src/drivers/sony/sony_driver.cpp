#include "drivers/sony/sony_driver.h"

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "camera/camera.h"
#include "drivers/shutter_released.h"
#include "drivers/sony/ptp_codes.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/output_options.h"
#include "objects/describe.h"
#include "objects/download.h"
#include "wpd/ptp_executor.h"

namespace drivers {
namespace {

using camera::Camera;
using camera::Operation;
using camera::PollResult;

struct HandshakeStep {
    std::uint16_t opcode;
    bool readsData;  // the data that arrives is not looked at
    ptp::Params params;
};

const HandshakeStep kHandshakeSteps[] = {
    {ptp::kOpSonyConnect, false, {1, 0, 0}},
    {ptp::kOpSonyConnect, false, {2, 0, 0}},
    {ptp::kOpSonyGetExtDeviceInfo, true, {200}},
    {ptp::kOpSonyConnect, false, {3, 0, 0}},
};

// A button control's value: press or release, sent as a u16, low byte first.
constexpr std::uint16_t kPress = 2;
constexpr std::uint16_t kRelease = 1;

struct ShutterStep {
    const char* label;  // part of the failure's text
    std::uint16_t control;
    std::uint16_t value;
    std::uint32_t pauseMs;  // the camera's time to act before the next step
};

constexpr ShutterStep kShutterSteps[] = {
    {"AutoFocus down", ptp::kSonyControlAutoFocus, kPress, 500},
    {"Capture down", ptp::kSonyControlCapture, kPress, 400},
    {"Capture up", ptp::kSonyControlCapture, kRelease, 200},
    {"AutoFocus up", ptp::kSonyControlAutoFocus, kRelease, 0},
};

// Drivers may leave the response code out of the handshake's steps and the property poll.
constexpr wpd::PtpOptions kCodeMayBeMissing{.missingResponseIsOk = true};

class SonyDriver final : public camera::Driver {
public:
    std::string_view name() const override { return "sony"; }

    bool supports(Operation operation) const override { return operation != Operation::Delete; }

    // The handshake's steps in order until one fails; one line with the codes of the last
    // step that ran.
    bool setUp(Camera& camera) override {
        IPortableDevice* device = camera.device.get();
        wpd::PtpRun run;
        for (const HandshakeStep& step : kHandshakeSteps) {
            run.then([&] {
                if (!step.readsData) return wpd::ptpCommandNoData(device, step.opcode, step.params, kCodeMayBeMissing);
                std::vector<std::uint8_t> info;
                return wpd::ptpCommandReadData(device, step.opcode, step.params, info, kCodeMayBeMissing);
            });
        }
        const wpd::PtpResult& result = run.result();
        events::emitEvent(events::lines::sonyHandshake(camera.id, result.hr, result.responseCode()));
        return result.succeeded();
    }

    void sessionClosed() override { lastPropData_.clear(); }

    // The device property data; protocol 2 passes it on only when it changed since the last
    // line of this session.
    PollResult poll(Camera& camera) override {
        std::vector<std::uint8_t> data;
        PollResult result;
        result.status = wpd::ptpCommandReadData(camera.device.get(), ptp::kOpSonyGetAllExtDevicePropInfo, {}, data,
                                                kCodeMayBeMissing);
        if (!result.status.succeeded() || data.empty()) return result;
        if (events::outputOptions().protocol == 2) {
            if (data == lastPropData_) return result;
            lastPropData_ = data;
        }
        events::emitEvent(events::lines::vendorData(events::lines::VendorData::SonyProperties, camera.id, data));
        return result;
    }

    // AutoFocus and Capture down, then up again, with the camera's pauses.
    void trigger(Camera& camera) override {
        for (const ShutterStep& step : kShutterSteps) {
            const std::uint8_t value[2] = {static_cast<std::uint8_t>(step.value & 0xFF),
                                           static_cast<std::uint8_t>(step.value >> 8)};
            const wpd::PtpResult result =
                wpd::ptpCommandWriteData(camera.device.get(), ptp::kOpSonyControlDevice, {step.control}, value);
            if (!result.succeeded()) {
                events::emitEvent(
                    events::lines::sonyShutterFailed(camera.id, step.label, result.hr, result.responseCode()));
                return;
            }
            if (step.pauseMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseMs));
        }
        reportShutterReleased(camera, events::lines::sonyShutterReleased(camera.id));
    }

    void describe(Camera& camera, std::string_view item) override { objects::describeWpdObject(camera, item); }

    // The ObjectInfo dataset of the shot waiting in camera memory, passed on as hex.
    void describeShot(Camera& camera) override {
        std::vector<std::uint8_t> info;
        const wpd::PtpResult result =
            wpd::ptpCommandReadData(camera.device.get(), ptp::kOpGetObjectInfo, {ptp::kSonyShotHandle}, info);
        if (!result.succeeded() || info.empty()) {
            events::emitEvent(events::lines::sonyDescribeFailed(camera.id, result.hr, result.responseCode()));
        } else {
            events::emitEvent(events::lines::sonyObjectInfo(camera.id, info));
        }
    }

    void download(Camera& camera, std::string_view item, std::string_view path) override {
        objects::downloadPtpObject(camera, item, path);
    }

private:
    // The property data last written in this session.
    std::vector<std::uint8_t> lastPropData_;
};

}  // namespace

std::unique_ptr<camera::Driver> makeSonyDriver() { return std::make_unique<SonyDriver>(); }

}  // namespace drivers
