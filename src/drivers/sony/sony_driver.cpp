#include "drivers/sony/sony_driver.h"

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "camera/camera.h"
#include "drivers/shutter_released.h"
#include "drivers/sony/handshake.h"
#include "drivers/sony/live_view.h"
#include "drivers/sony/property_data.h"
#include "drivers/sony/ptp_codes.h"
#include "drivers/sony/ptp_options.h"
#include "drivers/sony/sony_focus.h"
#include "drivers/sony/sony_settings.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/json.h"
#include "events/output_options.h"
#include "objects/card_pictures.h"
#include "objects/describe.h"
#include "objects/download.h"
#include "objects/object_handle.h"
#include "objects/object_info_dataset.h"
#include "wpd/ptp_executor.h"

namespace drivers {
namespace {

using camera::Camera;
using camera::Operation;
using camera::PollResult;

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

class SonyDriver final : public camera::Driver {
public:
    std::string_view name() const override { return "sony"; }

    bool supports(Operation operation) const override { return operation != Operation::Delete; }

    // The handshake, and the body's PC remote version for its settings.
    bool setUp(Camera& camera) override {
        const sony::Handshake done = sony::handshake(camera);
        settings_.setPcRemoteVersion(done.version);
        return done.succeeded;
    }

    // The PC-remote connection released: priority back to the camera's own controls.
    void tearDown(Camera& camera) override { sony::setPriority(camera.device.get(), false); }

    void sessionClosed() override {
        lastPropData_.clear();
        announced_.reset();
        settings_.clear();
    }

    std::optional<camera::Picture> pictureInTheWay() const override { return announced_; }

    // Live view needs nothing but the session: frames are there to be taken.
    wpd::PtpResult startLiveView(Camera&) override {
        wpd::PtpResult started;
        started.response = ptp::kRcOk;
        return started;
    }
    camera::Frame liveViewFrame(Camera& camera) override { return sony::liveViewFrame(camera.device.get()); }

    // The device property data; protocol 2 passes it on only when it changed since the last
    // line of this session, and tells of the shot waiting in camera memory as a picture.
    PollResult poll(Camera& camera) override {
        // A Sony tells of its shots by its property data alone: the objects WPD's events
        // named are not kept.
        if (camera.addedObjects) camera.addedObjects->takeAll();
        std::vector<std::uint8_t> data;
        PollResult result;
        result.status = wpd::ptpCommandReadData(camera.device.get(), ptp::kOpSonyGetAllExtDevicePropInfo, {}, data,
                                                sony::kCodeMayBeMissing);
        result.busy = SUCCEEDED(result.status.hr) && result.status.responseCode() == ptp::kRcDeviceBusy;
        if (!result.status.succeeded() || data.empty()) return result;
        if (events::outputOptions().protocol != 2) {
            events::emitEvent(events::lines::vendorData(events::lines::VendorData::SonyProperties, camera.id, data));
            return result;
        }
        // The property-changed events asked for this poll; its read tells what changed.
        if (camera.deviceEvents) camera.deviceEvents->takeAll();
        settings_.take(camera, data);
        if (data != lastPropData_) {
            lastPropData_ = data;
            events::emitEvent(events::lines::vendorData(events::lines::VendorData::SonyProperties, camera.id, data));
        }
        if (auto shot = waitingShot(camera, data)) result.pictures.push_back(std::move(*shot));
        return result;
    }

    // AutoFocus and Capture down, then up again, with the camera's pauses.
    std::optional<events::lines::Failure> trigger(Camera& camera) override {
        for (const ShutterStep& step : kShutterSteps) {
            const std::uint8_t value[2] = {static_cast<std::uint8_t>(step.value & 0xFF),
                                           static_cast<std::uint8_t>(step.value >> 8)};
            const wpd::PtpResult result =
                wpd::ptpCommandWriteData(camera.device.get(), ptp::kOpSonyControlDevice, {step.control}, value);
            if (!result.succeeded()) {
                const auto failure = events::lines::failures::sonyShutter(step.label, result.hr, result.responseCode());
                events::emitEvent(events::lines::shutterFailed(camera.id, failure));
                return failure;
            }
            if (step.pauseMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseMs));
        }
        reportShutterReleased(camera, events::lines::sonyShutterReleased(camera.id));
        return std::nullopt;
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
        objects::reportDownload(camera, item, fetch(camera, item, objects::ptpDestination(camera, item, path)));
    }

    // A download of the shot takes it out of camera memory: the next shot there, if any, is
    // a new picture.
    camera::Transfer fetch(Camera& camera, std::string_view item, const camera::Destination& to) override {
        camera::Transfer transfer = objects::fetchPtpObject(camera, item, to);
        if (!transfer.failure && objects::parseObjectHandle(item) == ptp::kSonyShotHandle) announced_.reset();
        return transfer;
    }

    camera::SettingsRead readSettings(Camera& camera) override { return settings_.read(camera); }

    camera::SettingWrite writeSetting(Camera& camera, settings::Name name, std::string_view value) override {
        return settings_.write(camera, name, value);
    }

    std::optional<events::lines::Failure> listPictures(
        Camera& camera, const std::function<void(const settings::CardPicture&)>& each) override {
        return objects::listPtpPictures(camera, each);
    }

    camera::FocusResult focus(Camera& camera) override { return sonyFocus(camera); }

private:
    // The shot waiting in camera memory, once: its name and size from its ObjectInfo. The
    // camera hands its shots out one at a time under one handle, so the next is told of once
    // this one has been downloaded. Nothing when no shot waits, or its ObjectInfo cannot be
    // read now (the next poll tries again).
    std::optional<camera::Picture> waitingShot(Camera& camera, const std::vector<std::uint8_t>& propData) {
        const std::optional<std::uint32_t> waiting = sonyShotsWaiting(propData);
        if (!waiting) return std::nullopt;
        if (*waiting == 0) {
            announced_.reset();
            return std::nullopt;
        }
        if (announced_) return std::nullopt;
        std::vector<std::uint8_t> dataset;
        const wpd::PtpResult result =
            wpd::ptpCommandReadData(camera.device.get(), ptp::kOpGetObjectInfo, {ptp::kSonyShotHandle}, dataset);
        if (!result.succeeded()) return std::nullopt;
        const std::optional<objects::ObjectInfoSummary> info = objects::readObjectInfo(dataset);
        if (!info) return std::nullopt;
        announced_ = camera::Picture{events::hex32(ptp::kSonyShotHandle), info->name, info->size};
        return announced_;
    }

    // The property data last written in this session.
    std::vector<std::uint8_t> lastPropData_;
    // The shot now first in camera memory, once it has been told of.
    std::optional<camera::Picture> announced_;
    SonySettings settings_;
};

}  // namespace

std::unique_ptr<camera::Driver> makeSonyDriver() { return std::make_unique<SonyDriver>(); }

}  // namespace drivers
