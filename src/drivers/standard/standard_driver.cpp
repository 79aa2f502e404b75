#include "drivers/standard/standard_driver.h"

#include "camera/camera.h"
#include "drivers/shutter_released.h"
#include "drivers/standard/device_info.h"
#include "drivers/standard/nikon_focus.h"
#include "drivers/standard/ptp_codes.h"
#include "drivers/standard/standard_settings.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/output_options.h"
#include "objects/card_pictures.h"
#include "objects/delete.h"
#include "objects/describe.h"
#include "objects/download.h"
#include "wpd/ptp_codes.h"
#include "wpd/ptp_executor.h"

namespace drivers {
namespace {

using camera::Camera;
using camera::Operation;
using camera::PollResult;

class StandardDriver final : public camera::Driver {
public:
    std::string_view name() const override { return "standard"; }

    // The camera has no poll of its own; in protocol 2 the monitor's poll turns the objects
    // WPD told of into pictures.
    bool supports(Operation operation) const override {
        if (operation == Operation::Poll) return events::outputOptions().protocol == 2;
        return operation != Operation::DescribeShot;
    }

    // No operation is sent: the objects added since the last poll, with the name and size
    // WPD has for each. An object WPD cannot describe (gone again, a folder without a name)
    // is no picture.
    PollResult poll(Camera& camera) override {
        PollResult result;
        result.status.response = ptp::kRcOk;
        if (camera.deviceEvents) propertiesChanged(camera, camera.deviceEvents->takeAll());
        if (!camera.addedObjects) return result;
        for (const std::string& objectId : camera.addedObjects->takeAll()) {
            objects::ObjectSummary object = objects::readWpdObject(camera, objectId);
            if (object.ok()) result.pictures.push_back({objectId, std::move(object.name), object.size});
        }
        return result;
    }

    // InitiateCapture into the default storage, in the default format.
    std::optional<events::lines::Failure> trigger(Camera& camera) override {
        const wpd::PtpResult result = wpd::ptpCommandNoData(camera.device.get(), ptp::kOpInitiateCapture, {0, 0});
        if (result.succeeded()) {
            reportShutterReleased(camera, events::lines::standardShutterReleased(camera.id));
            return std::nullopt;
        }
        const auto failure = events::lines::failures::standardShutter(result.hr, result.responseCode());
        events::emitEvent(events::lines::shutterFailed(camera.id, failure));
        return failure;
    }

    void describe(Camera& camera, std::string_view item) override { objects::describeWpdObject(camera, item); }

    void download(Camera& camera, std::string_view item, std::string_view path) override {
        objects::downloadWpdObject(camera, item, path);
    }

    void remove(Camera& camera, std::string_view item) override { objects::deleteWpdObject(camera, item); }

    camera::Transfer fetch(Camera& camera, std::string_view item, const camera::Destination& to) override {
        return objects::fetchWpdObject(camera, item, to);
    }

    std::optional<events::lines::Failure> erase(Camera& camera, std::string_view item) override {
        return objects::eraseWpdObject(camera, item);
    }

    void sessionClosed() override {
        info_.reset();
        settings_.clear();
    }

    camera::SettingsRead readSettings(Camera& camera) override {
        wpd::PtpResult status;
        const DeviceInfo* info = deviceInfo(camera, status);
        if (info == nullptr) {
            return {events::lines::failures::settingsRead(status.hr, status.responseCode()), {}};
        }
        return settings_.read(camera, *info);
    }

    camera::SettingWrite writeSetting(Camera& camera, settings::Name name, std::string_view value) override {
        return settings_.write(camera, name, value);
    }

    std::optional<events::lines::Failure> listPictures(
        Camera& camera, const std::function<void(const settings::CardPicture&)>& each) override {
        return objects::listWpdPictures(camera, each);
    }

    // Standard PTP has no operation that focuses alone: only a vendor extension that has one.
    bool canFocus(Camera& camera) override {
        wpd::PtpResult status;
        const DeviceInfo* info = deviceInfo(camera, status);
        return info != nullptr && info->vendorExtension == ptp::kVendorExtensionNikon &&
               info->hasOperation(ptp::kOpNikonAfDrive);
    }

    camera::FocusResult focus(Camera& camera) override { return nikonFocus(camera); }

private:
    // The camera's DeviceInfo, read once a session; null when it cannot be read (`status`
    // then says why).
    const DeviceInfo* deviceInfo(Camera& camera, wpd::PtpResult& status) {
        if (info_) return &*info_;
        std::vector<std::uint8_t> data;
        status = wpd::ptpCommandReadData(camera.device.get(), ptp::kOpGetDeviceInfo, {}, data);
        if (status.succeeded()) info_ = readDeviceInfo(data);
        return info_ ? &*info_ : nullptr;
    }

    // The camera's DevicePropChanged events: each property read again.
    void propertiesChanged(Camera& camera, const std::vector<camera::DeviceEvent>& events) {
        for (const camera::DeviceEvent& event : events) {
            if (event.code != ptp::kEventDevicePropChanged || event.params.empty()) continue;
            wpd::PtpResult status;
            if (const DeviceInfo* info = deviceInfo(camera, status)) {
                settings_.propertyChanged(camera, static_cast<std::uint16_t>(event.params[0]), *info);
            }
        }
    }

    std::optional<DeviceInfo> info_;
    StandardSettings settings_;
};

}  // namespace

std::unique_ptr<camera::Driver> makeStandardDriver() { return std::make_unique<StandardDriver>(); }

}  // namespace drivers
