#include "objects/delete.h"

#include <string>

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/text.h"
#include "objects/object_handle.h"
#include "wpd/com_ptr.h"
#include "wpd/ptp_executor.h"
#include "wpd/status_chain.h"

namespace objects {
namespace {

constexpr std::uint32_t kDeleteObject = 0x100B;

}  // namespace

void deleteWpdObject(discovery::CameraRecord& record, std::string_view itemId) {
    const std::wstring objectId = events::toWide(itemId);

    wpd::ComPtr<IPortableDeviceContent> content;
    wpd::ComPtr<IPortableDevicePropVariantCollection> objectIds;
    wpd::StatusChain chain;
    chain.then([&] { return record.device->Content(content.put()); }).then([&] {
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

    const std::string item(itemId);
    events::emitEvent(chain.ok() ? events::lines::deleteFinished(record.id, item)
                                 : events::lines::wpdDeleteFailed(record.id, item, chain.status()));
}

void deleteCanonObject(discovery::CameraRecord& record, std::string_view itemId) {
    const std::optional<std::uint32_t> handle = parseObjectHandle(itemId);
    if (!handle) {
        events::emitEvent(events::lines::deleteInvalidHandle(record.id, itemId));
        return;
    }
    std::uint32_t rc = 0;
    const HRESULT hr = wpd::ptpCommandNoData(record.device.get(), kDeleteObject, {*handle, 0}, rc, false);
    events::emitEvent(ptp::succeeded(hr, rc) ? events::lines::deleteFinished(record.id, itemId)
                                             : events::lines::canonDeleteFailed(record.id, itemId, hr, rc));
}

}  // namespace objects
