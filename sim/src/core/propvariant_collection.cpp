/*
 * Keeps an ordered list of StoredValues behind one mutex and offers it both as a COM collection
 * and as a container for the platform's own code. Add turns a PROPVARIANT into an owned value
 * before it joins the list, and GetAt turns an element back into a deep copy, so strings and
 * buffers are not shared with callers. The mutex is not recursive, so a method that holds it works
 * on values_ directly and must not call append or size.
 */
#include "core/propvariant_collection.h"

#include "core/faults.h"
#include "wpd/keys.h"

namespace sim::detail {
namespace {

// The element converted to vt, when it can be.
HRESULT converted(const StoredValue& value, VARTYPE vt, StoredValue& out) {
    // Remains the result for a target type outside the four below. For those, the read checks the
    // range: -1 as VT_I4 converted to VT_UI4 gives DISP_E_OVERFLOW, and out stays untouched.
    HRESULT hr = DISP_E_TYPEMISMATCH;
    switch (vt) {
        case VT_UI4: {
            ULONG n = 0;
            hr = value.readUInt32(n);
            if (SUCCEEDED(hr)) out = StoredValue::ofUInt32(n);
            break;
        }
        case VT_I4: {
            LONG n = 0;
            hr = value.readInt32(n);
            if (SUCCEEDED(hr)) out = StoredValue::ofInt32(n);
            break;
        }
        case VT_UI8: {
            ULONGLONG n = 0;
            hr = value.readUInt64(n);
            if (SUCCEEDED(hr)) out = StoredValue::ofUInt64(n);
            break;
        }
        case VT_I8: {
            LONGLONG n = 0;
            hr = value.readInt64(n);
            if (SUCCEEDED(hr)) out = StoredValue::ofInt64(n);
            break;
        }
        default: break;
    }
    return hr;
}

}  // namespace

PropVariantCollection::PropVariantCollection() : ComObject(wpd::IID_IPortableDevicePropVariantCollection) {}

void PropVariantCollection::append(StoredValue value) {
    std::lock_guard lock(mutex_);
    values_.push_back(std::move(value));
}

std::size_t PropVariantCollection::size() const {
    std::lock_guard lock(mutex_);
    return values_.size();
}

PropVariantCollection* PropVariantCollection::from(IPortableDevicePropVariantCollection* collection) {
    // Gives null for a null pointer and for another implementation of the interface, so callers
    // must check the result.
    return dynamic_cast<PropVariantCollection*>(collection);
}

HRESULT PropVariantCollection::GetCount(DWORD* pcElems) {
    SIM_FAULT("IPortableDevicePropVariantCollection::GetCount");
    if (pcElems == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *pcElems = static_cast<DWORD>(values_.size());
    return S_OK;
}

HRESULT PropVariantCollection::GetAt(DWORD dwIndex, PROPVARIANT* pValue) {
    SIM_FAULT("IPortableDevicePropVariantCollection::GetAt");
    if (pValue == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (dwIndex >= values_.size()) return E_INVALIDARG;
    // The copy is made under the lock, so another thread cannot remove the element halfway
    // through.
    return values_[dwIndex].toPropVariant(pValue);
}

HRESULT PropVariantCollection::Add(const PROPVARIANT* pValue) {
    SIM_FAULT("IPortableDevicePropVariantCollection::Add");
    if (pValue == nullptr) return E_POINTER;
    StoredValue value;
    // The conversion needs no lock, and append takes the mutex itself. Locking in this method as
    // well would deadlock.
    const HRESULT hr = StoredValue::fromPropVariant(*pValue, value);
    if (FAILED(hr)) return hr;
    append(std::move(value));
    return S_OK;
}

HRESULT PropVariantCollection::GetType(VARTYPE* pvt) {
    SIM_FAULT("IPortableDevicePropVariantCollection::GetType");
    if (pvt == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    VARTYPE vt = values_.empty() ? VARTYPE{VT_EMPTY} : values_.front().type();
    for (const StoredValue& value : values_) {
        // VT_EMPTY sticks once a mismatch is found, so the loop needs no early exit. With UI4, I4,
        // UI4 the second element sets VT_EMPTY, and the third differs from that and sets it again.
        if (value.type() != vt) vt = VT_EMPTY;
    }
    *pvt = vt;
    return S_OK;
}

HRESULT PropVariantCollection::ChangeType(const VARTYPE vt) {
    SIM_FAULT("IPortableDevicePropVariantCollection::ChangeType");
    std::lock_guard lock(mutex_);
    // Results are collected aside so that the change is all or nothing. If the third element fails
    // to convert, the first two keep their old type and value.
    std::vector<StoredValue> changed(values_.size());
    for (std::size_t i = 0; i < values_.size(); ++i) {
        // Elements that already have the type bypass converted, so a list of strings can be
        // "changed" to VT_LPWSTR although converted knows only integers.
        if (values_[i].type() == vt) continue;
        const HRESULT hr = converted(values_[i], vt, changed[i]);
        if (FAILED(hr)) return hr;
    }
    for (std::size_t i = 0; i < values_.size(); ++i) {
        // Repeats the test of the first loop because skipped elements left a default value in
        // changed, which must not overwrite them.
        if (values_[i].type() != vt) values_[i] = std::move(changed[i]);
    }
    return S_OK;
}

HRESULT PropVariantCollection::Clear() {
    SIM_FAULT("IPortableDevicePropVariantCollection::Clear");
    // Declared outside the locked block so that the values are destroyed after the mutex is
    // released. Dropping the last reference to a stored interface may run code that calls back
    // into this collection.
    std::vector<StoredValue> removed;
    {
        std::lock_guard lock(mutex_);
        removed.swap(values_);
    }
    return S_OK;
}

HRESULT PropVariantCollection::RemoveAt(const DWORD dwIndex) {
    SIM_FAULT("IPortableDevicePropVariantCollection::RemoveAt");
    // Outlives the lock for the same reason as in Clear.
    StoredValue removed;
    {
        std::lock_guard lock(mutex_);
        if (dwIndex >= values_.size()) return E_INVALIDARG;
        removed = std::move(values_[dwIndex]);
        // Later elements move down by one, so a caller removing several by index should go from
        // the highest to the lowest.
        values_.erase(values_.begin() + dwIndex);
    }
    return S_OK;
}

}  // namespace sim::detail
