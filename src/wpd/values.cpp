/*
 * Typed reads over a WPD values set, each folding a null set and a failed call into an empty
 * result, so callers cannot tell an absent key from a failed read. Strings pass through toUtf8 on
 * the way out. vendorEventCode needs no set: it works on an event id alone.
 */
#include "wpd/values.h"

#include <cstring>

#include "wpd/com_ptr.h"
#include "wpd/keys.h"
#include "wpd/text.h"

namespace wpd {

std::string readStringValue(IPortableDeviceValues* values, const PROPERTYKEY& key) {
    if (values == nullptr) return {};
    TaskString text;
    if (FAILED(values->GetStringValue(key, text.put()))) return {};
    return toUtf8(text.get());
}

std::optional<std::uint64_t> readUnsignedLargeValue(IPortableDeviceValues* values, const PROPERTYKEY& key) {
    if (values == nullptr) return std::nullopt;
    ULONGLONG value = 0;
    if (FAILED(values->GetUnsignedLargeIntegerValue(key, &value))) return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

std::optional<std::uint32_t> readUnsignedValue(IPortableDeviceValues* values, const PROPERTYKEY& key) {
    if (values == nullptr) return std::nullopt;
    ULONG value = 0;
    if (FAILED(values->GetUnsignedIntegerValue(key, &value))) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<GUID> readGuidValue(IPortableDeviceValues* values, const PROPERTYKEY& key) {
    if (values == nullptr) return std::nullopt;
    GUID value{};
    if (FAILED(values->GetGuidValue(key, &value))) return std::nullopt;
    return value;
}

std::vector<std::uint32_t> readU32List(IPortableDeviceValues* values, const PROPERTYKEY& key) {
    std::vector<std::uint32_t> list;
    if (values == nullptr) return list;
    ComPtr<IPortableDevicePropVariantCollection> collection;
    if (FAILED(values->GetIPortableDevicePropVariantCollectionValue(key, collection.put())) || !collection) return list;
    DWORD count = 0;
    if (FAILED(collection->GetCount(&count))) return list;
    for (DWORD i = 0; i < count; ++i) {
        // A fresh variant for each pass, so that GetAt never writes over the previous element.
        PropVariant element;
        // A skipped element leaves no gap: UI4 5, a string, UI4 9 gives {5, 9}, so an index in the
        // list may differ from the one in the collection.
        if (FAILED(collection->GetAt(i, element.get()))) continue;
        if (element.get()->vt == VT_UI4) list.push_back(static_cast<std::uint32_t>(element.get()->ulVal));
    }
    return list;
}

std::optional<std::uint16_t> vendorEventCode(const GUID& eventId) {
    const GUID& family = WPD_EVENT_MTP_VENDOR_EXTENDED_EVENTS;
    // The upper half of Data1 varies with the event, so only its lower half is compared with the
    // family.
    if ((eventId.Data1 & 0xFFFF) != (family.Data1 & 0xFFFF) || eventId.Data2 != family.Data2 ||
        eventId.Data3 != family.Data3 || std::memcmp(eventId.Data4, family.Data4, sizeof family.Data4) != 0) {
        return std::nullopt;
    }
    // Data1 0xC0010000 gives 0xC001.
    const auto code = static_cast<std::uint16_t>(eventId.Data1 >> 16);
    if (code == 0) return std::nullopt;
    return code;
}

}  // namespace wpd
