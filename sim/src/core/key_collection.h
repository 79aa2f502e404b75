// IPortableDeviceKeyCollection: an ordered, thread-safe list of PROPERTYKEYs.
#pragma once

#include <mutex>
#include <vector>

#include "core/com_object.h"

namespace sim::detail {

class KeyCollection final : public ComObject<IPortableDeviceKeyCollection> {
public:
    KeyCollection();

    // The platform's own read: a snapshot of the keys, not counted.
    std::vector<PROPERTYKEY> keys() const;
    static KeyCollection* from(IPortableDeviceKeyCollection* keys);

    HRESULT STDMETHODCALLTYPE GetCount(DWORD* pcElems) override;
    HRESULT STDMETHODCALLTYPE GetAt(DWORD dwIndex, PROPERTYKEY* pKey) override;
    HRESULT STDMETHODCALLTYPE Add(REFPROPERTYKEY Key) override;
    HRESULT STDMETHODCALLTYPE Clear() override;
    HRESULT STDMETHODCALLTYPE RemoveAt(DWORD dwIndex) override;

private:
    mutable std::mutex mutex_;
    std::vector<PROPERTYKEY> keys_;
};

}  // namespace sim::detail
