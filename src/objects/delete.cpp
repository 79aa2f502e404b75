/*
 * Deletes one object from the camera, named by WPD object id or by PTP handle. The erase functions
 * do the work and return the failure, or nothing on success, without emitting an event; the delete
 * functions call them and pass the outcome on to be reported as one event, finished or failed.
 */
#include "objects/delete.h"

#include <string>

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "objects/object_handle.h"
#include "wpd/com_ptr.h"
#include "wpd/ptp_codes.h"
#include "wpd/ptp_executor.h"
#include "wpd/status_chain.h"
#include "wpd/text.h"

namespace objects {

// The object is deleted without recursion, so a folder that still has children is refused rather
// than emptied.
std::optional<events::lines::Failure> eraseWpdObject(camera::Camera& camera, std::string_view item) {
    const std::wstring objectId = wpd::toWide(item);

    wpd::ComPtr<IPortableDeviceContent> content;
    wpd::ComPtr<IPortableDevicePropVariantCollection> objectIds;
    wpd::StatusChain chain;
    // The order of the steps matters: adding the id needs the collection, and the delete needs
    // both the content interface and the filled collection. CoCreateInstance also needs COM
    // initialised on the calling thread.
    chain.then([&] { return camera.device->Content(content.put()); }).then([&] {
        return CoCreateInstance(wpd::CLSID_PortableDevicePropVariantCollection, nullptr, CLSCTX_INPROC_SERVER,
                                wpd::IID_IPortableDevicePropVariantCollection, objectIds.putVoid());
    });
    {
        // The variant's scope ends before the delete runs, which takes the id from the collection.
        wpd::PropVariant id;
        chain.then([&] { return InitPropVariantFromString(objectId.c_str(), id.get()); }).then([&] {
            return objectIds->Add(id.get());
        });
    }
    // Per-object results are not asked for: the overall HRESULT decides.
    chain.then([&] { return content->Delete(PORTABLE_DEVICE_DELETE_NO_RECURSION, objectIds.get(), nullptr); });
    objectIds.reset();
    content.reset();

    if (chain.ok()) return std::nullopt;
    return events::lines::failures::wpdDelete(chain.status());
}

std::optional<events::lines::Failure> erasePtpObject(camera::Camera& camera, std::string_view item) {
    const std::optional<std::uint32_t> handle = parseObjectHandle(item);
    // An item that is no handle fails here, before any command is sent to the camera.
    if (!handle) return events::lines::failures::invalidHandle();
    // The second parameter of DeleteObject is an object format; 0 leaves it unused, so the handle
    // alone picks the object.
    const wpd::PtpResult result = wpd::ptpCommandNoData(camera.device.get(), ptp::kOpDeleteObject, {*handle, 0});
    if (result.succeeded()) return std::nullopt;
    return events::lines::failures::canonDelete(result.hr, result.responseCode());
}

// Turns an erase function's result into its event: an empty failure means the object was deleted.
void reportDelete(const camera::Camera& camera, std::string_view item,
                  const std::optional<events::lines::Failure>& failure) {
    events::emitEvent(failure ? events::lines::deleteFailed(camera.id, item, *failure)
                              : events::lines::deleteFinished(camera.id, item));
}

void deleteWpdObject(camera::Camera& camera, std::string_view item) {
    reportDelete(camera, item, eraseWpdObject(camera, item));
}

void deletePtpObject(camera::Camera& camera, std::string_view item) {
    reportDelete(camera, item, erasePtpObject(camera, item));
}

}  // namespace objects
