/*
 * Asks the camera for one object's name and size, over WPD or over PTP, and emits the answer as an
 * event line. The WPD side first reads into an ObjectSummary, so a caller that needs just the name
 * can do the read without emitting anything. The PTP side reads and emits in one step. Each
 * describe call emits one line, whether the read worked or not.
 */
#include "objects/describe.h"

#include <vector>

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "objects/object_info_dataset.h"
#include "wpd/com_ptr.h"
#include "wpd/ptp_codes.h"
#include "wpd/ptp_executor.h"
#include "wpd/status_chain.h"
#include "wpd/text.h"
#include "wpd/values.h"

namespace objects {
namespace {

// Requested together in one GetValues call; a property that readWpdObject reads from the answer
// belongs in this list.
const PROPERTYKEY* const describedProperties[] = {
    &wpd::WPD_OBJECT_ORIGINAL_FILE_NAME,
    &wpd::WPD_OBJECT_NAME,
    &wpd::WPD_OBJECT_SIZE,
};

}  // namespace

ObjectSummary readWpdObject(camera::Camera& camera, std::string_view item) {
    const std::wstring objectId = wpd::toWide(item);

    wpd::ComPtr<IPortableDeviceContent> content;
    wpd::ComPtr<IPortableDeviceProperties> properties;
    wpd::ComPtr<IPortableDeviceKeyCollection> keys;
    wpd::ComPtr<IPortableDeviceValues> values;
    wpd::StatusChain chain;
    // The order is fixed: each step works through a pointer that an earlier one filled in.
    chain.then([&] { return camera.device->Content(content.put()); })
        .then([&] { return content->Properties(properties.put()); })
        .then([&] {
            return CoCreateInstance(wpd::CLSID_PortableDeviceKeyCollection, nullptr, CLSCTX_INPROC_SERVER,
                                    wpd::IID_IPortableDeviceKeyCollection, keys.putVoid());
        });
    for (const PROPERTYKEY* key : describedProperties) chain.then([&] { return keys->Add(*key); });
    chain.then([&] { return properties->GetValues(objectId.c_str(), keys.get(), values.put()); });

    // The reads below run whatever the chain's status, so values can still be unset here.
    std::string name = wpd::readStringValue(values.get(), wpd::WPD_OBJECT_ORIGINAL_FILE_NAME);
    // With an original file name of "" and a name of "IMG_0001", the summary gets "IMG_0001". When
    // both are empty, ok() is false even if every call succeeded.
    if (name.empty()) name = wpd::readStringValue(values.get(), wpd::WPD_OBJECT_NAME);
    // A missing size becomes 0 and does not fail the read.
    const std::uint64_t size = wpd::readUnsignedLargeValue(values.get(), wpd::WPD_OBJECT_SIZE).value_or(0);
    values.reset();
    keys.reset();
    properties.reset();
    content.reset();
    return ObjectSummary{chain.status(), std::move(name), size};
}

void describeWpdObject(camera::Camera& camera, std::string_view item) {
    const ObjectSummary object = readWpdObject(camera, item);
    // ok() also wants a name, so this line can carry a success status.
    if (!object.ok()) {
        events::emitEvent(events::lines::describeFailed(camera.id, item, object.status));
    } else {
        events::emitEvent(events::lines::objectInfo(camera.id, item, object.name, object.size));
    }
}

void describePtpObject(camera::Camera& camera, std::string_view item, std::uint32_t handle) {
    std::vector<std::uint8_t> dataset;
    const wpd::PtpResult result =
        wpd::ptpCommandReadData(camera.device.get(), ptp::kOpGetObjectInfo, {handle}, dataset);
    // The dataset is parsed after a successful command alone. One that does not parse leaves info
    // empty too, and the failure line then carries the codes of a command that succeeded.
    const std::optional<ObjectInfoSummary> info =
        result.succeeded() ? readObjectInfo(dataset) : std::optional<ObjectInfoSummary>();
    if (!info) {
        events::emitEvent(events::lines::downloadFailed(
            camera.id, item, events::lines::failures::canonObjectInfo(result.hr, result.responseCode())));
    } else {
        events::emitEvent(events::lines::objectInfo(camera.id, item, info->name, info->size));
    }
}

}  // namespace objects
