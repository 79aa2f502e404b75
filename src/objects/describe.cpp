#include "objects/describe.h"

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "wpd/com_ptr.h"
#include "wpd/status_chain.h"
#include "wpd/text.h"
#include "wpd/values.h"

namespace objects {
namespace {

const PROPERTYKEY* const describedProperties[] = {
    &wpd::WPD_OBJECT_ORIGINAL_FILE_NAME,
    &wpd::WPD_OBJECT_NAME,
    &wpd::WPD_OBJECT_SIZE,
};

}  // namespace

void describeWpdObject(camera::Camera& camera, std::string_view item) {
    const std::wstring objectId = wpd::toWide(item);

    wpd::ComPtr<IPortableDeviceContent> content;
    wpd::ComPtr<IPortableDeviceProperties> properties;
    wpd::ComPtr<IPortableDeviceKeyCollection> keys;
    wpd::ComPtr<IPortableDeviceValues> values;
    wpd::StatusChain chain;
    chain.then([&] { return camera.device->Content(content.put()); })
        .then([&] { return content->Properties(properties.put()); })
        .then([&] {
            return CoCreateInstance(wpd::CLSID_PortableDeviceKeyCollection, nullptr, CLSCTX_INPROC_SERVER,
                                    wpd::IID_IPortableDeviceKeyCollection, keys.putVoid());
        });
    for (const PROPERTYKEY* key : describedProperties) chain.then([&] { return keys->Add(*key); });
    chain.then([&] { return properties->GetValues(objectId.c_str(), keys.get(), values.put()); });

    std::string name = wpd::readStringValue(values.get(), wpd::WPD_OBJECT_ORIGINAL_FILE_NAME);
    if (name.empty()) name = wpd::readStringValue(values.get(), wpd::WPD_OBJECT_NAME);
    const std::uint64_t size = wpd::readUnsignedLargeValue(values.get(), wpd::WPD_OBJECT_SIZE).value_or(0);
    values.reset();
    keys.reset();
    properties.reset();
    content.reset();

    if (!chain.ok() || name.empty()) {
        events::emitEvent(events::lines::describeFailed(camera.id, item, chain.status()));
    } else {
        events::emitEvent(events::lines::objectInfo(camera.id, item, name, size));
    }
}

}  // namespace objects
