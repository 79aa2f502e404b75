/*
 * Opens a device's content and properties interfaces once and answers queries through them. A
 * failed opening stays in status_, and both queries return it before they touch either pointer.
 */
#include "objects/wpd_content.h"

#include <array>

#include "wpd/keys.h"
#include "wpd/status_chain.h"

namespace objects {
namespace {

// Ids asked for at a time.
constexpr ULONG kBatch = 32;

}  // namespace

WpdContent::WpdContent(camera::Camera& camera) {
    wpd::StatusChain chain;
    // The second step uses content_, which this one fills, so their order is fixed. A camera
    // without a device ends as E_POINTER.
    chain.then([&] { return camera.device ? camera.device->Content(content_.put()) : E_POINTER; }).then([&] {
        return content_->Properties(properties_.put());
    });
    status_ = chain.status();
}

HRESULT WpdContent::values(const std::wstring& objectId, std::initializer_list<const PROPERTYKEY*> keys,
                           wpd::ComPtr<IPortableDeviceValues>& out) {
    if (FAILED(status_)) return status_;
    wpd::ComPtr<IPortableDeviceKeyCollection> collection;
    wpd::StatusChain chain;
    // A new key collection is built for each call. COM must be initialised on the calling thread.
    chain.then([&] {
        return CoCreateInstance(wpd::CLSID_PortableDeviceKeyCollection, nullptr, CLSCTX_INPROC_SERVER,
                                wpd::IID_IPortableDeviceKeyCollection, collection.putVoid());
    });
    for (const PROPERTYKEY* key : keys) chain.then([&] { return collection->Add(*key); });
    chain.then([&] { return properties_->GetValues(objectId.c_str(), collection.get(), out.put()); });
    return chain.status();
}

// Ids are appended to out, which is not cleared; after a failure it still holds those of the
// earlier batches.
HRESULT WpdContent::children(const std::wstring& objectId, std::vector<std::wstring>& out) {
    if (FAILED(status_)) return status_;
    wpd::ComPtr<IEnumPortableDeviceObjectIDs> ids;
    HRESULT hr = content_->EnumObjects(0, objectId.c_str(), nullptr, ids.put());
    if (FAILED(hr)) return hr;
    if (!ids) return E_POINTER;
    while (true) {
        std::array<LPWSTR, kBatch> batch{};
        ULONG fetched = 0;
        hr = ids->Next(kBatch, batch.data(), &fetched);
        // Each id the call handed out is ours to free, whatever it answered.
        for (ULONG i = 0; i < fetched && i < kBatch; ++i) {
            wpd::TaskString owned;
            *owned.put() = batch[i];
            if (SUCCEEDED(hr) && owned.get() != nullptr) out.emplace_back(owned.get());
        }
        if (FAILED(hr)) return hr;
        // S_FALSE means fewer ids than asked for, so the end: 70 children come as 32, 32 and 6.
        // The test for zero keeps an S_OK without ids from looping forever.
        if (hr == S_FALSE || fetched == 0) return S_OK;
    }
}

}  // namespace objects
