#include "objects/delete.h"

#include <string>

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "wpd/com_ptr.h"
#include "wpd/status_chain.h"
#include "wpd/text.h"

namespace objects {

void deleteWpdObject(camera::Camera& camera, std::string_view item) {
    const std::wstring objectId = wpd::toWide(item);

    wpd::ComPtr<IPortableDeviceContent> content;
    wpd::ComPtr<IPortableDevicePropVariantCollection> objectIds;
    wpd::StatusChain chain;
    chain.then([&] { return camera.device->Content(content.put()); }).then([&] {
        return CoCreateInstance(wpd::CLSID_PortableDevicePropVariantCollection, nullptr, CLSCTX_INPROC_SERVER,
                                wpd::IID_IPortableDevicePropVariantCollection, objectIds.putVoid());
    });
    {
        wpd::PropVariant id;
        chain.then([&] { return InitPropVariantFromString(objectId.c_str(), id.get()); })
            .then([&] { return objectIds->Add(id.get()); });
    }
    // Per-object results are not asked for: the overall HRESULT decides.
    chain.then([&] { return content->Delete(PORTABLE_DEVICE_DELETE_NO_RECURSION, objectIds.get(), nullptr); });
    objectIds.reset();
    content.reset();

    events::emitEvent(chain.ok() ? events::lines::deleteFinished(camera.id, item)
                                 : events::lines::wpdDeleteFailed(camera.id, item, chain.status()));
}

}  // namespace objects
