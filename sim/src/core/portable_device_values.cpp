/*
 * Maps property keys to typed values, held in a vector behind one mutex. Typed setters wrap their
 * argument in a StoredValue and pass it to store, while typed getters give read a callback that
 * extracts the value from the matching entry. Interface pointers are all kept as IUnknown, and
 * readInterface asks for the wanted interface when one is read. Values that are replaced, removed
 * or cleared are destroyed after the mutex is released, because letting go of an object can call
 * back into this set and the mutex cannot be locked twice by one thread.
 */
#include "core/portable_device_values.h"

#include <algorithm>

#include "core/faults.h"
#include "wpd/keys.h"

namespace sim::detail {
namespace {

// The answer for a key that is not in the set, from the getters by way of read and from
// RemoveValue.
constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

}  // namespace

PortableDeviceValues::PortableDeviceValues() : ComObject(wpd::IID_IPortableDeviceValues) {}

// Null when the pointer is null or belongs to another implementation. The result is borrowed: no
// reference is added.
PortableDeviceValues* PortableDeviceValues::from(IPortableDeviceValues* values) {
    return dynamic_cast<PortableDeviceValues*>(values);
}

// Keeps keys unique. A new key goes to the end, while a known key keeps its index and gets the new
// value, whatever type the old one had. GetAt therefore lists entries in the order their keys were
// first stored.
void PortableDeviceValues::store(REFPROPERTYKEY key, StoredValue value) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
        if (it == entries_.end()) {
            entries_.emplace_back(key, std::move(value));
            return;
        }
        // The parameter outlives the inner block, so after the swap the old value is destroyed
        // once the lock is gone.
        std::swap(it->second, value);
    }
    // The replaced value (now in `value`) is released here, outside the lock: releasing a
    // stored object may run code that comes back to this set.
}

// Runs readValue on the entry while the mutex is held, so the callback must not call a method of
// this set that locks. Its result is passed on unchanged, which is how a type mismatch reaches the
// caller. For a missing key the callback does not run and the caller's output stays as it was.
template <class Read>
HRESULT PortableDeviceValues::read(REFPROPERTYKEY key, Read&& readValue) const {
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
        if (entry.first == key) return readValue(entry.second);
    }
    return kNotFound;
}

// Works in two steps: fetch the stored IUnknown under the lock, then call QueryInterface with the
// lock released, since that call runs the stored object's own code. Failures before the second
// step leave *out unwritten.
HRESULT PortableDeviceValues::readInterface(REFPROPERTYKEY key, REFIID iid, void** out) const {
    if (out == nullptr) return E_POINTER;
    wpd::ComPtr<IUnknown> unknown;
    const HRESULT hr = read(key, [&](const StoredValue& v) { return v.readUnknown(unknown.put()); });
    if (FAILED(hr)) return hr;
    // Covers a read that succeeds but yields a null pointer, which the next line would
    // dereference.
    if (!unknown) return DISP_E_TYPEMISMATCH;
    return unknown->QueryInterface(iid, out);
}

// Shared by the four interface setters. Null is refused, so they cannot be used to empty an entry;
// RemoveValue does that.
HRESULT PortableDeviceValues::storeInterface(REFPROPERTYKEY key, IUnknown* value) {
    if (value == nullptr) return E_POINTER;
    store(key, StoredValue::ofUnknown(value));
    return S_OK;
}

HRESULT PortableDeviceValues::GetCount(DWORD* pcelt) {
    // The fault check precedes the pointer test here and in the methods below: with a fault due,
    // even GetCount(nullptr) returns the injected code instead of E_POINTER, and the call is
    // counted either way.
    SIM_FAULT("IPortableDeviceValues::GetCount");
    if (pcelt == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *pcelt = static_cast<DWORD>(entries_.size());
    return S_OK;
}

// Either output may be null when the caller wants only the other one. The index holds only until
// the set changes, as a removal moves later entries down.
HRESULT PortableDeviceValues::GetAt(const DWORD index, PROPERTYKEY* pKey, PROPVARIANT* pValue) {
    SIM_FAULT("IPortableDeviceValues::GetAt");
    if (pKey == nullptr && pValue == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (index >= entries_.size()) return E_INVALIDARG;
    const Entry& entry = entries_[index];
    if (pValue != nullptr) {
        // The value is converted before the key is written, so a failed conversion leaves *pKey
        // untouched.
        const HRESULT hr = entry.second.toPropVariant(pValue);
        if (FAILED(hr)) return hr;
    }
    if (pKey != nullptr) *pKey = entry.first;
    return S_OK;
}

HRESULT PortableDeviceValues::SetValue(REFPROPERTYKEY key, const PROPVARIANT* pValue) {
    SIM_FAULT("IPortableDeviceValues::SetValue");
    if (pValue == nullptr) return E_POINTER;
    StoredValue value;
    // Converted into a local first: when the conversion fails, the set still has its former value
    // for the key, and the lock is not held during the work.
    const HRESULT hr = StoredValue::fromPropVariant(*pValue, value);
    if (FAILED(hr)) return hr;
    store(key, std::move(value));
    return S_OK;
}

// Does not look at the stored type itself, unlike the typed getters below; the conversion to a
// PROPVARIANT is left to the StoredValue.
HRESULT PortableDeviceValues::GetValue(REFPROPERTYKEY key, PROPVARIANT* pValue) {
    SIM_FAULT("IPortableDeviceValues::GetValue");
    if (pValue == nullptr) return E_POINTER;
    return read(key, [&](const StoredValue& v) { return v.toPropVariant(pValue); });
}

// Null is refused instead of being taken as a request to remove the entry.
HRESULT PortableDeviceValues::SetStringValue(REFPROPERTYKEY key, LPCWSTR Value) {
    SIM_FAULT("IPortableDeviceValues::SetStringValue");
    if (Value == nullptr) return E_POINTER;
    store(key, StoredValue::ofString(Value));
    return S_OK;
}

HRESULT PortableDeviceValues::GetStringValue(REFPROPERTYKEY key, LPWSTR* pValue) {
    SIM_FAULT("IPortableDeviceValues::GetStringValue");
    if (pValue == nullptr) return E_POINTER;
    return read(key, [&](const StoredValue& v) { return v.copyString(pValue); });
}

// The number setters take their argument by value, so they have no pointer to test and return S_OK
// once the fault check has passed. Storing a number under a key that held a string replaces the
// string and leaves the count unchanged.
HRESULT PortableDeviceValues::SetUnsignedIntegerValue(REFPROPERTYKEY key, const ULONG Value) {
    SIM_FAULT("IPortableDeviceValues::SetUnsignedIntegerValue");
    store(key, StoredValue::ofUInt32(Value));
    return S_OK;
}

// Pattern of the typed getters: test the pointer before taking the lock, then let the StoredValue
// decide whether its type can be read this way.
HRESULT PortableDeviceValues::GetUnsignedIntegerValue(REFPROPERTYKEY key, ULONG* pValue) {
    SIM_FAULT("IPortableDeviceValues::GetUnsignedIntegerValue");
    if (pValue == nullptr) return E_POINTER;
    return read(key, [&](const StoredValue& v) { return v.readUInt32(*pValue); });
}

HRESULT PortableDeviceValues::SetSignedIntegerValue(REFPROPERTYKEY key, const LONG Value) {
    SIM_FAULT("IPortableDeviceValues::SetSignedIntegerValue");
    store(key, StoredValue::ofInt32(Value));
    return S_OK;
}

HRESULT PortableDeviceValues::GetSignedIntegerValue(REFPROPERTYKEY key, LONG* pValue) {
    SIM_FAULT("IPortableDeviceValues::GetSignedIntegerValue");
    if (pValue == nullptr) return E_POINTER;
    return read(key, [&](const StoredValue& v) { return v.readInt32(*pValue); });
}

HRESULT PortableDeviceValues::SetUnsignedLargeIntegerValue(REFPROPERTYKEY key, const ULONGLONG Value) {
    SIM_FAULT("IPortableDeviceValues::SetUnsignedLargeIntegerValue");
    store(key, StoredValue::ofUInt64(Value));
    return S_OK;
}

HRESULT PortableDeviceValues::GetUnsignedLargeIntegerValue(REFPROPERTYKEY key, ULONGLONG* pValue) {
    SIM_FAULT("IPortableDeviceValues::GetUnsignedLargeIntegerValue");
    if (pValue == nullptr) return E_POINTER;
    return read(key, [&](const StoredValue& v) { return v.readUInt64(*pValue); });
}

HRESULT PortableDeviceValues::SetSignedLargeIntegerValue(REFPROPERTYKEY key, const LONGLONG Value) {
    SIM_FAULT("IPortableDeviceValues::SetSignedLargeIntegerValue");
    store(key, StoredValue::ofInt64(Value));
    return S_OK;
}

HRESULT PortableDeviceValues::GetSignedLargeIntegerValue(REFPROPERTYKEY key, LONGLONG* pValue) {
    SIM_FAULT("IPortableDeviceValues::GetSignedLargeIntegerValue");
    if (pValue == nullptr) return E_POINTER;
    return read(key, [&](const StoredValue& v) { return v.readInt64(*pValue); });
}

HRESULT PortableDeviceValues::SetFloatValue(REFPROPERTYKEY key, const FLOAT Value) {
    SIM_FAULT("IPortableDeviceValues::SetFloatValue");
    store(key, StoredValue::ofFloat(Value));
    return S_OK;
}

HRESULT PortableDeviceValues::GetFloatValue(REFPROPERTYKEY key, FLOAT* pValue) {
    SIM_FAULT("IPortableDeviceValues::GetFloatValue");
    if (pValue == nullptr) return E_POINTER;
    return read(key, [&](const StoredValue& v) { return v.readFloat(*pValue); });
}

// The HRESULT is plain data here. Storing a failure code is a success, and the method returns S_OK
// for it.
HRESULT PortableDeviceValues::SetErrorValue(REFPROPERTYKEY key, const HRESULT Value) {
    SIM_FAULT("IPortableDeviceValues::SetErrorValue");
    store(key, StoredValue::ofError(Value));
    return S_OK;
}

// Two codes are in play: the return value tells how the read went, and *pValue receives the stored
// one. Callers need to test the first before using the second.
HRESULT PortableDeviceValues::GetErrorValue(REFPROPERTYKEY key, HRESULT* pValue) {
    SIM_FAULT("IPortableDeviceValues::GetErrorValue");
    if (pValue == nullptr) return E_POINTER;
    return read(key, [&](const StoredValue& v) { return v.readError(*pValue); });
}

// Two property keys with different roles: key selects the entry, Value is the data stored in it.
HRESULT PortableDeviceValues::SetKeyValue(REFPROPERTYKEY key, REFPROPERTYKEY Value) {
    SIM_FAULT("IPortableDeviceValues::SetKeyValue");
    store(key, StoredValue::ofKey(Value));
    return S_OK;
}

HRESULT PortableDeviceValues::GetKeyValue(REFPROPERTYKEY key, PROPERTYKEY* pValue) {
    SIM_FAULT("IPortableDeviceValues::GetKeyValue");
    if (pValue == nullptr) return E_POINTER;
    return read(key, [&](const StoredValue& v) { return v.readKey(*pValue); });
}

HRESULT PortableDeviceValues::SetBoolValue(REFPROPERTYKEY key, const BOOL Value) {
    SIM_FAULT("IPortableDeviceValues::SetBoolValue");
    store(key, StoredValue::ofBool(Value));
    return S_OK;
}

HRESULT PortableDeviceValues::GetBoolValue(REFPROPERTYKEY key, BOOL* pValue) {
    SIM_FAULT("IPortableDeviceValues::GetBoolValue");
    if (pValue == nullptr) return E_POINTER;
    return read(key, [&](const StoredValue& v) { return v.readBool(*pValue); });
}

HRESULT PortableDeviceValues::SetIUnknownValue(REFPROPERTYKEY key, IUnknown* pValue) {
    SIM_FAULT("IPortableDeviceValues::SetIUnknownValue");
    return storeInterface(key, pValue);
}

// Hands out the pointer as stored. Since IUnknown is what was asked for, the QueryInterface step
// of readInterface is not needed.
HRESULT PortableDeviceValues::GetIUnknownValue(REFPROPERTYKEY key, IUnknown** ppValue) {
    SIM_FAULT("IPortableDeviceValues::GetIUnknownValue");
    if (ppValue == nullptr) return E_POINTER;
    return read(key, [&](const StoredValue& v) { return v.readUnknown(ppValue); });
}

HRESULT PortableDeviceValues::SetGuidValue(REFPROPERTYKEY key, REFGUID Value) {
    SIM_FAULT("IPortableDeviceValues::SetGuidValue");
    store(key, StoredValue::ofGuid(Value));
    return S_OK;
}

HRESULT PortableDeviceValues::GetGuidValue(REFPROPERTYKEY key, GUID* pValue) {
    SIM_FAULT("IPortableDeviceValues::GetGuidValue");
    if (pValue == nullptr) return E_POINTER;
    return read(key, [&](const StoredValue& v) { return v.readGuid(*pValue); });
}

HRESULT PortableDeviceValues::SetBufferValue(REFPROPERTYKEY key, BYTE* pValue, DWORD cbValue) {
    SIM_FAULT("IPortableDeviceValues::SetBufferValue");
    // A null pointer is accepted together with a length of zero, so an empty buffer can be stored
    // as a value; null with any other length is refused.
    if (pValue == nullptr && cbValue != 0) return E_POINTER;
    store(key, StoredValue::ofBuffer(pValue, cbValue));
    return S_OK;
}

HRESULT PortableDeviceValues::GetBufferValue(REFPROPERTYKEY key, BYTE** ppValue, DWORD* pcbValue) {
    SIM_FAULT("IPortableDeviceValues::GetBufferValue");
    // Both outputs are required, because the bytes are of no use without their length.
    if (ppValue == nullptr || pcbValue == nullptr) return E_POINTER;
    return read(key, [&](const StoredValue& v) { return v.copyBuffer(ppValue, pcbValue); });
}

HRESULT PortableDeviceValues::SetIPortableDeviceValuesValue(REFPROPERTYKEY key, IPortableDeviceValues* pValue) {
    SIM_FAULT("IPortableDeviceValues::SetIPortableDeviceValuesValue");
    // Nothing records which of the interface setters was used. If a key collection is stored with
    // its own setter and then read with GetIPortableDeviceValuesValue, the mistake shows up at the
    // read, as E_NOINTERFACE from the collection's QueryInterface.
    return storeInterface(key, pValue);
}

HRESULT PortableDeviceValues::GetIPortableDeviceValuesValue(REFPROPERTYKEY key, IPortableDeviceValues** ppValue) {
    SIM_FAULT("IPortableDeviceValues::GetIPortableDeviceValuesValue");
    // The null test for ppValue is made in readInterface, so it is not repeated in this getter or
    // in the two like it below.
    return readInterface(key, wpd::IID_IPortableDeviceValues, reinterpret_cast<void**>(ppValue));
}

HRESULT PortableDeviceValues::SetIPortableDevicePropVariantCollectionValue(
    REFPROPERTYKEY key, IPortableDevicePropVariantCollection* pValue) {
    SIM_FAULT("IPortableDeviceValues::SetIPortableDevicePropVariantCollectionValue");
    return storeInterface(key, pValue);
}

HRESULT PortableDeviceValues::GetIPortableDevicePropVariantCollectionValue(
    REFPROPERTYKEY key, IPortableDevicePropVariantCollection** ppValue) {
    SIM_FAULT("IPortableDeviceValues::GetIPortableDevicePropVariantCollectionValue");
    return readInterface(key, wpd::IID_IPortableDevicePropVariantCollection, reinterpret_cast<void**>(ppValue));
}

HRESULT PortableDeviceValues::SetIPortableDeviceKeyCollectionValue(REFPROPERTYKEY key,
                                                                   IPortableDeviceKeyCollection* pValue) {
    SIM_FAULT("IPortableDeviceValues::SetIPortableDeviceKeyCollectionValue");
    return storeInterface(key, pValue);
}

HRESULT PortableDeviceValues::GetIPortableDeviceKeyCollectionValue(REFPROPERTYKEY key,
                                                                   IPortableDeviceKeyCollection** ppValue) {
    SIM_FAULT("IPortableDeviceValues::GetIPortableDeviceKeyCollectionValue");
    return readInterface(key, wpd::IID_IPortableDeviceKeyCollection, reinterpret_cast<void**>(ppValue));
}

// The platform has no values collections.
HRESULT PortableDeviceValues::SetIPortableDeviceValuesCollectionValue(REFPROPERTYKEY,
                                                                      IPortableDeviceValuesCollection*) {
    // Runs ahead of E_NOTIMPL so that calls to an unsupported method are counted too and can be
    // given another result by a fault.
    SIM_FAULT("IPortableDeviceValues::SetIPortableDeviceValuesCollectionValue");
    return E_NOTIMPL;
}

HRESULT PortableDeviceValues::GetIPortableDeviceValuesCollectionValue(REFPROPERTYKEY,
                                                                      IPortableDeviceValuesCollection**) {
    // The output pointer is not written, so a caller must go by the return value.
    SIM_FAULT("IPortableDeviceValues::GetIPortableDeviceValuesCollectionValue");
    return E_NOTIMPL;
}

HRESULT PortableDeviceValues::RemoveValue(REFPROPERTYKEY key) {
    SIM_FAULT("IPortableDeviceValues::RemoveValue");
    // Declared outside the locked block on purpose: the value moved into it is destroyed when the
    // method returns, after the mutex has been released.
    StoredValue removed;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
        // Removing a key that is absent is reported as an error, so a second removal of the same
        // key fails.
        if (it == entries_.end()) return kNotFound;
        removed = std::move(it->second);
        // Closes the gap, so entries behind it move down one index. Storing the key again later
        // puts it at the end.
        entries_.erase(it);
    }
    return S_OK;
}

// The platform has no property stores.
HRESULT PortableDeviceValues::CopyValuesFromPropertyStore(IPropertyStore*) {
    SIM_FAULT("IPortableDeviceValues::CopyValuesFromPropertyStore");
    return E_NOTIMPL;
}

HRESULT PortableDeviceValues::CopyValuesToPropertyStore(IPropertyStore*) {
    SIM_FAULT("IPortableDeviceValues::CopyValuesToPropertyStore");
    return E_NOTIMPL;
}

HRESULT PortableDeviceValues::Clear() {
    SIM_FAULT("IPortableDeviceValues::Clear");
    // Takes over the whole vector by a swap, which keeps the locked part short and leaves the
    // entries to be destroyed on return. Other threads see the set either full or empty, never
    // half cleared.
    std::vector<Entry> removed;
    {
        std::lock_guard lock(mutex_);
        removed.swap(entries_);
    }
    return S_OK;
}

}  // namespace sim::detail
