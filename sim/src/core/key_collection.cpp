/*
 * Keeps property keys in the order they were added, in a vector behind one mutex. The COM methods
 * go through the fault check first, so an injected failure returns before arguments are looked at
 * or the list is touched.
 */
#include "core/key_collection.h"

#include "core/faults.h"
#include "wpd/keys.h"

namespace sim::detail {

KeyCollection::KeyCollection() : ComObject(wpd::IID_IPortableDeviceKeyCollection) {}

std::vector<PROPERTYKEY> KeyCollection::keys() const {
    std::lock_guard lock(mutex_);
    return keys_;
}

// Null for a null pointer or another implementation of the interface. No reference is added, so
// the result lives only as long as the caller's own reference.
KeyCollection* KeyCollection::from(IPortableDeviceKeyCollection* keys) { return dynamic_cast<KeyCollection*>(keys); }

HRESULT KeyCollection::GetCount(DWORD* pcElems) {
    SIM_FAULT("IPortableDeviceKeyCollection::GetCount");
    if (pcElems == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *pcElems = static_cast<DWORD>(keys_.size());
    return S_OK;
}

HRESULT KeyCollection::GetAt(DWORD dwIndex, PROPERTYKEY* pKey) {
    SIM_FAULT("IPortableDeviceKeyCollection::GetAt");
    if (pKey == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    // Checked under the same lock as the access, since another thread may shorten the list after a
    // caller's GetCount.
    if (dwIndex >= keys_.size()) return E_INVALIDARG;
    *pKey = keys_[dwIndex];
    return S_OK;
}

HRESULT KeyCollection::Add(REFPROPERTYKEY Key) {
    SIM_FAULT("IPortableDeviceKeyCollection::Add");
    std::lock_guard lock(mutex_);
    // Duplicates are kept.
    keys_.push_back(Key);
    return S_OK;
}

HRESULT KeyCollection::Clear() {
    SIM_FAULT("IPortableDeviceKeyCollection::Clear");
    std::lock_guard lock(mutex_);
    keys_.clear();
    return S_OK;
}

HRESULT KeyCollection::RemoveAt(DWORD dwIndex) {
    SIM_FAULT("IPortableDeviceKeyCollection::RemoveAt");
    std::lock_guard lock(mutex_);
    if (dwIndex >= keys_.size()) return E_INVALIDARG;
    // Later keys move down one place: after removing index 1 of three, the former index 2 is found
    // at 1.
    keys_.erase(keys_.begin() + dwIndex);
    return S_OK;
}

}  // namespace sim::detail
