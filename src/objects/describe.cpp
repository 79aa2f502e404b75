#include "objects/describe.h"

#include <vector>

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/text.h"
#include "session/event_sink.h"
#include "wpd/com_ptr.h"
#include "wpd/ptp_executor.h"
#include "wpd/status_chain.h"

namespace objects {
namespace {

constexpr std::uint32_t kGetObjectInfo = 0x1008;
constexpr std::uint32_t kSonyShotHandle = 0xFFFFC001;

const PROPERTYKEY* const describedProperties[] = {
    &wpd::WPD_OBJECT_ORIGINAL_FILE_NAME,
    &wpd::WPD_OBJECT_NAME,
    &wpd::WPD_OBJECT_SIZE,
};

}  // namespace

void describeObject(discovery::CameraRecord& record, std::string_view item) {
    const std::wstring objectId = events::toWide(item);

    wpd::ComPtr<IPortableDeviceContent> content;
    wpd::ComPtr<IPortableDeviceProperties> properties;
    wpd::ComPtr<IPortableDeviceKeyCollection> keys;
    wpd::ComPtr<IPortableDeviceValues> values;
    wpd::StatusChain chain;
    chain.then([&] { return record.device->Content(content.put()); })
        .then([&] { return content->Properties(properties.put()); })
        .then([&] {
            return CoCreateInstance(wpd::CLSID_PortableDeviceKeyCollection, nullptr, CLSCTX_INPROC_SERVER,
                                    wpd::IID_IPortableDeviceKeyCollection, keys.putVoid());
        });
    for (const PROPERTYKEY* key : describedProperties) chain.then([&] { return keys->Add(*key); });
    chain.then([&] { return properties->GetValues(objectId.c_str(), keys.get(), values.put()); });

    std::string name = session::readStringValue(values.get(), wpd::WPD_OBJECT_ORIGINAL_FILE_NAME);
    if (name.empty()) name = session::readStringValue(values.get(), wpd::WPD_OBJECT_NAME);
    std::uint64_t size = 0;
    if (values) {
        ULONGLONG reported = 0;
        if (SUCCEEDED(values->GetUnsignedLargeIntegerValue(wpd::WPD_OBJECT_SIZE, &reported))) size = reported;
    }
    values.reset();
    keys.reset();
    properties.reset();
    content.reset();

    if (!chain.ok() || name.empty()) {
        events::emitEvent(events::lines::describeFailed(record.id, item, chain.status()));
    } else {
        events::emitEvent(events::lines::objectInfo(record.id, item, name, size));
    }
}

void describeSonyObject(discovery::CameraRecord& record) {
    std::vector<std::uint8_t> info;
    std::uint32_t rc = 0;
    const HRESULT hr = wpd::ptpCommandReadData(record.device.get(), kGetObjectInfo, {kSonyShotHandle}, info, rc, false);
    if (!ptp::succeeded(hr, rc) || info.empty()) {
        events::emitEvent(events::lines::sonyDescribeFailed(record.id, hr, rc));
    } else {
        events::emitEvent(events::lines::sonyObjectInfo(record.id, info));
    }
}

}  // namespace objects
