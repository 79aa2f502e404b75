/*
 * Translates persistent ids to object ids in a single device call: the ids are packed into one
 * collection, and the collection that comes back is matched to them by index. The COM steps share
 * one status chain, which is checked once before any result is read.
 */
#include "drivers/standard/persistent_ids.h"

#include "wpd/com_ptr.h"
#include "wpd/keys.h"
#include "wpd/status_chain.h"
#include "wpd/text.h"

namespace drivers {

std::vector<std::string> objectIdsOf(IPortableDevice* device, const std::vector<std::string>& persistentIds) {
    // Sized up front, so every return gives one entry per id asked, empty until filled.
    std::vector<std::string> objectIds(persistentIds.size());
    if (persistentIds.empty()) return objectIds;

    wpd::ComPtr<IPortableDeviceContent> content;
    wpd::ComPtr<IPortableDevicePropVariantCollection> asked;
    wpd::ComPtr<IPortableDevicePropVariantCollection> found;
    wpd::StatusChain chain;
    chain.then([&] { return device->Content(content.put()); }).then([&] {
        return CoCreateInstance(wpd::CLSID_PortableDevicePropVariantCollection, nullptr, CLSCTX_INPROC_SERVER,
                                wpd::IID_IPortableDevicePropVariantCollection, asked.putVoid());
    });
    for (const std::string& id : persistentIds) {
        const std::wstring wide = wpd::toWide(id);
        wpd::PropVariant value;
        chain.then([&] { return InitPropVariantFromString(wide.c_str(), value.get()); }).then([&] {
            return asked->Add(value.get());
        });
    }
    chain.then([&] { return content->GetObjectIDsFromPersistentUniqueIDs(asked.get(), found.put()); });
    DWORD count = 0;
    chain.then([&] { return found->GetCount(&count); });
    if (!chain.ok()) return objectIds;

    // Bounded by both counts, since the device decides how many entries it returns.
    for (DWORD i = 0; i < count && i < objectIds.size(); ++i) {
        wpd::PropVariant value;
        // Skipping keeps the positions: if the second of three cannot be read, its entry stays
        // empty and the third still lands at index 2.
        if (FAILED(found->GetAt(i, value.get())) || value.get()->vt != VT_LPWSTR) continue;
        objectIds[i] = wpd::toUtf8(value.get()->pwszVal);
    }
    return objectIds;
}

}  // namespace drivers
