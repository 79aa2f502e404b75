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
#include "wpd/busy.h"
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

// No operation is sent but the camera's own event queue, when it keeps one (protocol 2):
// the objects added since the last poll. Those the event named only by their persistent
// unique id are resolved here, and told of (object_added) once they have their object id;
// one the camera no longer has is dropped. In protocol 2 each is a picture, with the name and
// size WPD has for it; an object WPD cannot describe (gone again, a folder without a name) is
// none. The camera's DevicePropChanged events are read here too: each property read again.
PollResult StandardDriver::poll(Camera& camera) {
    PollResult result;
    result.status.response = ptp::kRcOk;
    const bool protocol2 = events::outputOptions().protocol == 2;
    std::vector<camera::DeviceEvent> queued;
    const std::optional<QueuedEvents> queue = protocol2 ? readEventQueue(camera) : std::nullopt;
    if (queue) {
        if (FAILED(queue->status.hr)) {
            result.status = queue->status;
            return result;
        }
        queued = queue->events;
    }
    if (camera.deviceEvents) propertiesChanged(camera, camera.deviceEvents->takeAll());
    propertiesChanged(camera, queued);
    std::vector<camera::AddedObject> added;
    if (camera.addedObjects) added = camera.addedObjects->takeAll();
    resolvePersistentIds(camera, added);
    if (protocol2) result.pictures = newPictures(camera, added, queued, queue.has_value());
    return result;
}

std::vector<camera::Picture> StandardDriver::newPictures(Camera& camera, const std::vector<camera::AddedObject>& added,
                                                         const std::vector<camera::DeviceEvent>& queued,
                                                         bool hasQueue) {
    using Way = TwiceTold::Way;
    std::vector<std::string> objectIds;
    for (const camera::AddedObject& object : added) {
        if (object.objectId.empty()) continue;
        if (!hasQueue || twiceTold_.first(Way::Wpd, object.objectId)) objectIds.push_back(object.objectId);
    }
    for (const camera::DeviceEvent& event : queued) {
        if (event.code != ptp::kEventObjectAdded || event.params.empty()) continue;
        const std::optional<std::string> objectId = wpdObjectOfHandle(camera, event.params[0]);
        if (objectId && twiceTold_.first(Way::Queue, *objectId)) objectIds.push_back(*objectId);
    }
    std::vector<camera::Picture> pictures;
    for (const std::string& objectId : objectIds) {
        objects::ObjectSummary summary = objects::readWpdObject(camera, objectId);
        if (summary.ok()) pictures.push_back({objectId, std::move(summary.name), summary.size});
    }
    return pictures;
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
    twiceTold_.clear();
}

camera::SettingsRead StandardDriver::readSettings(Camera& camera) {
    wpd::PtpResult status;
    const DeviceInfo* info = deviceInfo(camera, status);
    if (info == nullptr) return {events::lines::failures::settingsRead(status.hr, status.responseCode()), {}};
    return settings_.read(camera, *info, vendorCodes(*info));
}

camera::SettingWrite StandardDriver::writeSetting(Camera& camera, settings::Name name, std::string_view value) {
    return settings_.write(camera, name, value);
}

std::optional<events::lines::Failure> StandardDriver::listPictures(
    Camera& camera, const std::function<void(const settings::CardPicture&)>& each) {
    return objects::listWpdPictures(camera, each);
}

// Standard PTP has no operation that focuses alone: only a Nikon body, which has one.
bool StandardDriver::canFocus(Camera& camera) {
    wpd::PtpResult status;
    const DeviceInfo* info = deviceInfo(camera, status);
    return info != nullptr && nikonBody(*info) && info->hasOperation(ptp::kOpNikonAfDrive);
}

camera::FocusResult StandardDriver::focus(Camera& camera) { return nikonFocus(camera); }

const DeviceInfo* StandardDriver::deviceInfo(Camera& camera, wpd::PtpResult& status) {
    if (info_) return &*info_;
    std::vector<std::uint8_t> data;
    status = wpd::askWhileBusy([&] {
        data.clear();
        return wpd::ptpCommandReadData(camera.device.get(), ptp::kOpGetDeviceInfo, {}, data);
    });
    if (status.succeeded()) info_ = readDeviceInfo(data);
    return info_ ? &*info_ : nullptr;
}

// Vendor opcodes and codes are Nikon's on a Nikon body whatever VendorExtensionID it reports
// (the bodies seen report MTP's, 6, and some 0xFFFFFFFF): the maker is known by the USB
// vendor id of its device id or by the manufacturer it names.
bool StandardDriver::nikonBody(const DeviceInfo& info) const { return nikonById_ || info.madeBy("Nikon"); }

VendorCodes StandardDriver::vendorCodes(const DeviceInfo& info) const {
    return nikonBody(info) ? VendorCodes::Nikon : VendorCodes::None;
}

void StandardDriver::propertiesChanged(Camera& camera, const std::vector<camera::DeviceEvent>& events) {
    for (const camera::DeviceEvent& event : events) {
        if (event.code != ptp::kEventDevicePropChanged || event.params.empty()) continue;
        wpd::PtpResult status;
        if (const DeviceInfo* info = deviceInfo(camera, status)) {
            settings_.propertyChanged(camera, static_cast<std::uint16_t>(event.params[0]), vendorCodes(*info));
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
