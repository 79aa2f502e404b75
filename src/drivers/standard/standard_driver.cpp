#include "drivers/standard/standard_driver.h"

#include "camera/camera.h"
#include "drivers/shutter_released.h"
#include "drivers/standard/nikon_focus.h"
#include "drivers/standard/persistent_ids.h"
#include "drivers/standard/ptp_codes.h"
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

using camera::Camera;
using camera::Operation;
using camera::PollResult;

std::string_view StandardDriver::name() const { return "standard"; }

// The camera has no poll of its own: the monitor's poll takes the objects WPD told of.
bool StandardDriver::supports(Operation operation) const {
    return operation != Operation::DescribeShot && operation != Operation::LiveView;
}

// No operation is sent: the objects added since the last poll. Those the event named only
// by their persistent unique id are resolved here, and told of (object_added) once they
// have their object id; one the camera no longer has is dropped. In protocol 2 each is a
// picture, with the name and size WPD has for it; an object WPD cannot describe (gone
// again, a folder without a name) is none. The camera's DevicePropChanged events are read
// here too: each property read again.
PollResult StandardDriver::poll(Camera& camera) {
    PollResult result;
    result.status.response = ptp::kRcOk;
    if (camera.deviceEvents) propertiesChanged(camera, camera.deviceEvents->takeAll());
    if (!camera.addedObjects) return result;
    std::vector<camera::AddedObject> added = camera.addedObjects->takeAll();
    resolvePersistentIds(camera, added);
    if (events::outputOptions().protocol != 2) return result;
    for (const camera::AddedObject& object : added) {
        if (object.objectId.empty()) continue;
        objects::ObjectSummary summary = objects::readWpdObject(camera, object.objectId);
        if (summary.ok()) result.pictures.push_back({object.objectId, std::move(summary.name), summary.size});
    }
    return result;
}

// InitiateCapture into the default storage, in the default format.
std::optional<events::lines::Failure> StandardDriver::trigger(Camera& camera) {
    return reportRelease(camera, wpd::ptpCommandNoData(camera.device.get(), ptp::kOpInitiateCapture, {0, 0}));
}

std::optional<events::lines::Failure> StandardDriver::reportRelease(Camera& camera, const wpd::PtpResult& result) {
    if (result.succeeded()) {
        reportShutterReleased(camera, events::lines::standardShutterReleased(camera.id));
        return std::nullopt;
    }
    const auto failure = events::lines::failures::standardShutter(result.hr, result.responseCode());
    events::emitEvent(events::lines::shutterFailed(camera.id, failure));
    return failure;
}

void StandardDriver::describe(Camera& camera, std::string_view item) { objects::describeWpdObject(camera, item); }

void StandardDriver::download(Camera& camera, std::string_view item, std::string_view path) {
    objects::downloadWpdObject(camera, item, path);
}

void StandardDriver::remove(Camera& camera, std::string_view item) { objects::deleteWpdObject(camera, item); }

camera::Transfer StandardDriver::fetch(Camera& camera, std::string_view item, const camera::Destination& to) {
    return objects::fetchWpdObject(camera, item, to);
}

std::optional<events::lines::Failure> StandardDriver::erase(Camera& camera, std::string_view item) {
    return objects::eraseWpdObject(camera, item);
}

void StandardDriver::sessionClosed() {
    info_.reset();
    settings_.clear();
}

camera::SettingsRead StandardDriver::readSettings(Camera& camera) {
    wpd::PtpResult status;
    const DeviceInfo* info = deviceInfo(camera, status);
    if (info == nullptr) return {events::lines::failures::settingsRead(status.hr, status.responseCode()), {}};
    return settings_.read(camera, *info);
}

camera::SettingWrite StandardDriver::writeSetting(Camera& camera, settings::Name name, std::string_view value) {
    return settings_.write(camera, name, value);
}

std::optional<events::lines::Failure> StandardDriver::listPictures(
    Camera& camera, const std::function<void(const settings::CardPicture&)>& each) {
    return objects::listWpdPictures(camera, each);
}

// Standard PTP has no operation that focuses alone: only a vendor extension that has one.
bool StandardDriver::canFocus(Camera& camera) {
    wpd::PtpResult status;
    const DeviceInfo* info = deviceInfo(camera, status);
    return info != nullptr && info->vendorExtension == ptp::kVendorExtensionNikon &&
           info->hasOperation(ptp::kOpNikonAfDrive);
}

camera::FocusResult StandardDriver::focus(Camera& camera) { return nikonFocus(camera); }

const DeviceInfo* StandardDriver::deviceInfo(Camera& camera, wpd::PtpResult& status) {
    if (info_) return &*info_;
    std::vector<std::uint8_t> data;
    status = wpd::ptpCommandReadData(camera.device.get(), ptp::kOpGetDeviceInfo, {}, data);
    if (status.succeeded()) info_ = readDeviceInfo(data);
    return info_ ? &*info_ : nullptr;
}

void StandardDriver::propertiesChanged(Camera& camera, const std::vector<camera::DeviceEvent>& events) {
    for (const camera::DeviceEvent& event : events) {
        if (event.code != ptp::kEventDevicePropChanged || event.params.empty()) continue;
        wpd::PtpResult status;
        if (const DeviceInfo* info = deviceInfo(camera, status)) {
            settings_.propertyChanged(camera, static_cast<std::uint16_t>(event.params[0]), *info);
        }
    }
}

// Gives every object named by its persistent id alone its object id (one call for them
// all) and writes its object_added line.
void StandardDriver::resolvePersistentIds(Camera& camera, std::vector<camera::AddedObject>& added) {
    std::vector<std::string> persistentIds;
    for (const camera::AddedObject& object : added) {
        if (object.objectId.empty()) persistentIds.push_back(object.persistentId);
    }
    if (persistentIds.empty()) return;
    const std::vector<std::string> objectIds = objectIdsOf(camera.device.get(), persistentIds);
    std::size_t next = 0;
    for (camera::AddedObject& object : added) {
        if (!object.objectId.empty()) continue;
        object.objectId = objectIds[next++];
        if (!object.objectId.empty()) {
            events::emitEvent(events::lines::objectAdded(camera.id, object.objectId));
        }
    }
}

std::unique_ptr<camera::Driver> makeStandardDriver() { return std::make_unique<StandardDriver>(); }

}  // namespace drivers
