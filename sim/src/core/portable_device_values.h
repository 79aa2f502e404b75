// IPortableDeviceValues: an ordered, thread-safe map from PROPERTYKEY to value, with the
// behaviour of the Windows implementation for what the bridge uses.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "core/com_object.h"
#include "core/stored_value.h"

namespace sim::detail {

// Holds values of mixed types under PROPERTYKEYs and shares them between threads. The typed
// setters and getters, the PROPVARIANT calls and the platform's own store all work on one list of
// entries guarded by one mutex. StoredValue carries the type of each value and decides which reads
// and conversions succeed, so its rules explain most type errors a caller sees here.
class PortableDeviceValues final : public ComObject<IPortableDeviceValues> {
public:
    PortableDeviceValues();

    // The platform's own access: no call count, no fault, no task memory. `store` replaces
    // the value of an existing key in place and appends a new key.
    void store(REFPROPERTYKEY key, StoredValue value);
    // The values object behind an interface pointer, when it is one of ours.
    static PortableDeviceValues* from(IPortableDeviceValues* values);

    // The mutex is private, so a caller cannot hold it across this call and GetAt. Another thread
    // may add or remove entries in between, and a loop over the indexes must cope with GetAt
    // failing.
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* pcelt) override;
    HRESULT STDMETHODCALLTYPE GetAt(const DWORD index, PROPERTYKEY* pKey, PROPVARIANT* pValue) override;
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, const PROPVARIANT* pValue) override;
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* pValue) override;
    HRESULT STDMETHODCALLTYPE SetStringValue(REFPROPERTYKEY key, LPCWSTR Value) override;
    // The string handed out is the caller's to release with CoTaskMemFree. StoredValue::copyString
    // makes such a copy, and for a stored key it yields the key's text form.
    HRESULT STDMETHODCALLTYPE GetStringValue(REFPROPERTYKEY key, LPWSTR* pValue) override;
    HRESULT STDMETHODCALLTYPE SetUnsignedIntegerValue(REFPROPERTYKEY key, const ULONG Value) override;
    HRESULT STDMETHODCALLTYPE GetUnsignedIntegerValue(REFPROPERTYKEY key, ULONG* pValue) override;
    HRESULT STDMETHODCALLTYPE SetSignedIntegerValue(REFPROPERTYKEY key, const LONG Value) override;
    // StoredValue converts between integer types only when the number fits. A stored ULONG of 5
    // reads as LONG 5, while 3000000000 gives DISP_E_OVERFLOW.
    HRESULT STDMETHODCALLTYPE GetSignedIntegerValue(REFPROPERTYKEY key, LONG* pValue) override;
    HRESULT STDMETHODCALLTYPE SetUnsignedLargeIntegerValue(REFPROPERTYKEY key, const ULONGLONG Value) override;
    HRESULT STDMETHODCALLTYPE GetUnsignedLargeIntegerValue(REFPROPERTYKEY key, ULONGLONG* pValue) override;
    HRESULT STDMETHODCALLTYPE SetSignedLargeIntegerValue(REFPROPERTYKEY key, const LONGLONG Value) override;
    HRESULT STDMETHODCALLTYPE GetSignedLargeIntegerValue(REFPROPERTYKEY key, LONGLONG* pValue) override;
    HRESULT STDMETHODCALLTYPE SetFloatValue(REFPROPERTYKEY key, const FLOAT Value) override;
    HRESULT STDMETHODCALLTYPE GetFloatValue(REFPROPERTYKEY key, FLOAT* pValue) override;
    HRESULT STDMETHODCALLTYPE SetErrorValue(REFPROPERTYKEY key, const HRESULT Value) override;
    // Two HRESULTs are in play: the return value tells whether the read worked, and *pValue
    // receives the stored code, which may itself be a failure.
    HRESULT STDMETHODCALLTYPE GetErrorValue(REFPROPERTYKEY key, HRESULT* pValue) override;
    // StoredValue::ofKey keeps the key itself but gives it the type VT_LPWSTR.
    // StoredValue::readKey accepts only that form, so a plain string with the same text does not
    // read back as a key.
    HRESULT STDMETHODCALLTYPE SetKeyValue(REFPROPERTYKEY key, REFPROPERTYKEY Value) override;
    HRESULT STDMETHODCALLTYPE GetKeyValue(REFPROPERTYKEY key, PROPERTYKEY* pValue) override;
    HRESULT STDMETHODCALLTYPE SetBoolValue(REFPROPERTYKEY key, const BOOL Value) override;
    HRESULT STDMETHODCALLTYPE GetBoolValue(REFPROPERTYKEY key, BOOL* pValue) override;
    HRESULT STDMETHODCALLTYPE SetIUnknownValue(REFPROPERTYKEY key, IUnknown* pValue) override;
    HRESULT STDMETHODCALLTYPE GetIUnknownValue(REFPROPERTYKEY key, IUnknown** ppValue) override;
    HRESULT STDMETHODCALLTYPE SetGuidValue(REFPROPERTYKEY key, REFGUID Value) override;
    HRESULT STDMETHODCALLTYPE GetGuidValue(REFPROPERTYKEY key, GUID* pValue) override;
    HRESULT STDMETHODCALLTYPE SetBufferValue(REFPROPERTYKEY key, BYTE* pValue, DWORD cbValue) override;
    // StoredValue::copyBuffer reports an empty buffer as a null pointer with a count of 0 and
    // S_OK, so a null pointer alone does not mean failure.
    HRESULT STDMETHODCALLTYPE GetBufferValue(REFPROPERTYKEY key, BYTE** ppValue, DWORD* pcbValue) override;
    HRESULT STDMETHODCALLTYPE SetIPortableDeviceValuesValue(REFPROPERTYKEY key, IPortableDeviceValues* pValue) override;
    HRESULT STDMETHODCALLTYPE GetIPortableDeviceValuesValue(REFPROPERTYKEY key,
                                                            IPortableDeviceValues** ppValue) override;
    HRESULT STDMETHODCALLTYPE SetIPortableDevicePropVariantCollectionValue(
        REFPROPERTYKEY key, IPortableDevicePropVariantCollection* pValue) override;
    HRESULT STDMETHODCALLTYPE GetIPortableDevicePropVariantCollectionValue(
        REFPROPERTYKEY key, IPortableDevicePropVariantCollection** ppValue) override;
    HRESULT STDMETHODCALLTYPE SetIPortableDeviceKeyCollectionValue(REFPROPERTYKEY key,
                                                                   IPortableDeviceKeyCollection* pValue) override;
    HRESULT STDMETHODCALLTYPE GetIPortableDeviceKeyCollectionValue(REFPROPERTYKEY key,
                                                                   IPortableDeviceKeyCollection** ppValue) override;
    HRESULT STDMETHODCALLTYPE SetIPortableDeviceValuesCollectionValue(REFPROPERTYKEY key,
                                                                      IPortableDeviceValuesCollection* pValue) override;
    HRESULT STDMETHODCALLTYPE
    GetIPortableDeviceValuesCollectionValue(REFPROPERTYKEY key, IPortableDeviceValuesCollection** ppValue) override;
    HRESULT STDMETHODCALLTYPE RemoveValue(REFPROPERTYKEY key) override;
    HRESULT STDMETHODCALLTYPE CopyValuesFromPropertyStore(IPropertyStore* pStore) override;
    HRESULT STDMETHODCALLTYPE CopyValuesToPropertyStore(IPropertyStore* pStore) override;
    HRESULT STDMETHODCALLTYPE Clear() override;

private:
    using Entry = std::pair<PROPERTYKEY, StoredValue>;

    // Runs read(value) under the lock; HRESULT_FROM_WIN32(ERROR_NOT_FOUND) when the key is
    // absent, in which case read is not called.
    template <class Read>
    HRESULT read(REFPROPERTYKEY key, Read&& readValue) const;
    // A stored interface, handed out as `iid`.
    HRESULT readInterface(REFPROPERTYKEY key, REFIID iid, void** out) const;
    // Takes IUnknown because the interface types accepted by the setters above derive from it. The
    // specific type is lost on the way in, which is why readInterface needs an iid on the way out.
    HRESULT storeInterface(REFPROPERTYKEY key, IUnknown* value);

    // Mutable so that the const readers can lock it. A std::mutex is not recursive: a callable
    // passed to read runs under it and must not call back into the same object.
    mutable std::mutex mutex_;
    // A vector keeps insertion order, which gives an index its meaning, but finding a key means
    // comparing entries. Each key may appear once. Erasing an entry shifts the later ones: with A,
    // B, C, removing A moves B to index 0.
    std::vector<Entry> entries_;
};

}  // namespace sim::detail
