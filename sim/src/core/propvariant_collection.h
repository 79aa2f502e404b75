// IPortableDevicePropVariantCollection: an ordered, thread-safe list of values. Add stores
// a copy and GetAt hands out a copy.
#pragma once

#include <mutex>
#include <vector>

#include "core/com_object.h"
#include "core/stored_value.h"

namespace sim::detail {

class PropVariantCollection final : public ComObject<IPortableDevicePropVariantCollection> {
public:
    PropVariantCollection();

    // The platform's own access, not counted.
    void append(StoredValue value);
    std::size_t size() const;
    // Runs read(value) on the element under the lock; false when index is out of range.
    template <class Read>
    bool with(std::size_t index, Read&& read) const {
        std::lock_guard lock(mutex_);
        if (index >= values_.size()) return false;
        read(values_[index]);
        return true;
    }
    static PropVariantCollection* from(IPortableDevicePropVariantCollection* collection);

    HRESULT STDMETHODCALLTYPE GetCount(DWORD* pcElems) override;
    HRESULT STDMETHODCALLTYPE GetAt(DWORD dwIndex, PROPVARIANT* pValue) override;
    HRESULT STDMETHODCALLTYPE Add(const PROPVARIANT* pValue) override;
    // The type of the elements: VT_EMPTY for an empty collection, the common type when
    // they share one, VT_EMPTY otherwise (mixed collections have no single type).
    HRESULT STDMETHODCALLTYPE GetType(VARTYPE* pvt) override;
    // Succeeds when every element already has the type or is an integer that converts
    // to it (the integer types between themselves); DISP_E_TYPEMISMATCH otherwise.
    HRESULT STDMETHODCALLTYPE ChangeType(const VARTYPE vt) override;
    HRESULT STDMETHODCALLTYPE Clear() override;
    HRESULT STDMETHODCALLTYPE RemoveAt(const DWORD dwIndex) override;

private:
    mutable std::mutex mutex_;
    std::vector<StoredValue> values_;
};

}  // namespace sim::detail
