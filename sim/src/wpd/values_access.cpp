/*
 * Moves typed values between C++ types and the COM containers. The put and append functions wrap a
 * value in a StoredValue and place it directly in the object that from() finds behind the
 * interface. The read functions go through fetch(), which fills a local PropVariant, and check its
 * type tag before they touch the matching union member. readU32List() and stringsOf() walk a
 * collection and give either the complete list or nullopt, so a caller never gets a partial one.
 */
#include "wpd/values_access.h"

#include "core/faults.h"
#include "core/key_collection.h"
#include "core/portable_device_values.h"
#include "core/propvariant_collection.h"
#include "wpd/keys.h"

namespace sim::detail {
namespace {

void store(IPortableDeviceValues* values, REFPROPERTYKEY key, StoredValue value) {
    // When from() yields null the value is dropped, and the caller gets no sign of it.
    if (PortableDeviceValues* own = PortableDeviceValues::from(values)) own->store(key, std::move(value));
}

// The value under `key` as a PROPVARIANT the caller owns; false when absent.
// The driver's own read: neither it nor the task memory of the copy counts as a call of
// the program, so injected faults stay aimed at the program's calls.
bool fetch(IPortableDeviceValues* values, REFPROPERTYKEY key, wpd::PropVariant& out) {
    // Must stay alive across GetValue below, since the scope is what marks that call as internal.
    InternalCallScope internal;
    return values != nullptr && SUCCEEDED(values->GetValue(key, out.get()));
}

}  // namespace

void putU32(IPortableDeviceValues* values, REFPROPERTYKEY key, ULONG value) {
    store(values, key, StoredValue::ofUInt32(value));
}
void putU64(IPortableDeviceValues* values, REFPROPERTYKEY key, ULONGLONG value) {
    store(values, key, StoredValue::ofUInt64(value));
}
void putError(IPortableDeviceValues* values, REFPROPERTYKEY key, HRESULT value) {
    store(values, key, StoredValue::ofError(value));
}
void putGuid(IPortableDeviceValues* values, REFPROPERTYKEY key, const GUID& value) {
    store(values, key, StoredValue::ofGuid(value));
}
void putString(IPortableDeviceValues* values, REFPROPERTYKEY key, const std::wstring& value) {
    store(values, key, StoredValue::ofString(value));
}
void putUnknown(IPortableDeviceValues* values, REFPROPERTYKEY key, IUnknown* value) {
    store(values, key, StoredValue::ofUnknown(value));
}

// fill() runs before the value is moved into the set, so the set never holds a half-written
// buffer, and nothing is stored if fill() throws. With size 0 fill() is not called, yet an empty
// buffer is still stored under the key.
void putBuffer(IPortableDeviceValues* values, REFPROPERTYKEY key, std::size_t size,
               const std::function<void(std::uint8_t*)>& fill) {
    std::uint8_t* writable = nullptr;
    StoredValue value = StoredValue::ofUninitialisedBuffer(size, writable);
    if (size != 0) fill(writable);
    store(values, key, std::move(value));
}

void appendU32(IPortableDevicePropVariantCollection* collection, ULONG value) {
    if (PropVariantCollection* own = PropVariantCollection::from(collection)) own->append(StoredValue::ofUInt32(value));
}

void appendError(IPortableDevicePropVariantCollection* collection, HRESULT value) {
    if (PropVariantCollection* own = PropVariantCollection::from(collection)) own->append(StoredValue::ofError(value));
}

void appendString(IPortableDevicePropVariantCollection* collection, const std::wstring& value) {
    if (PropVariantCollection* own = PropVariantCollection::from(collection)) own->append(StoredValue::ofString(value));
}

std::optional<ULONG> readU32(IPortableDeviceValues* values, REFPROPERTYKEY key) {
    wpd::PropVariant pv;
    if (!fetch(values, key, pv)) return std::nullopt;
    switch (pv.get()->vt) {
        case VT_UI4: return pv.get()->ulVal;
        case VT_UI8:
            // A 64-bit value is accepted when it fits: 4294967295 is returned, while 4294967296
            // gives nullopt instead of being cut down to 0.
            if (pv.get()->uhVal.QuadPart > 0xFFFFFFFFu) return std::nullopt;
            return static_cast<ULONG>(pv.get()->uhVal.QuadPart);
        default: return std::nullopt;
    }
}

std::optional<ULONGLONG> readU64(IPortableDeviceValues* values, REFPROPERTYKEY key) {
    wpd::PropVariant pv;
    if (!fetch(values, key, pv)) return std::nullopt;
    switch (pv.get()->vt) {
        case VT_UI8: return pv.get()->uhVal.QuadPart;
        // Widening a 32-bit value cannot lose anything, so no range check is needed here.
        case VT_UI4: return pv.get()->ulVal;
        default: return std::nullopt;
    }
}

std::optional<GUID> readGuid(IPortableDeviceValues* values, REFPROPERTYKEY key) {
    wpd::PropVariant pv;
    // The order of the tests matters: puuid is meaningful only once the tag is known to be
    // VT_CLSID, and it is dereferenced below.
    if (!fetch(values, key, pv) || pv.get()->vt != VT_CLSID || pv.get()->puuid == nullptr) return std::nullopt;
    return *pv.get()->puuid;
}

std::optional<std::wstring> readString(IPortableDeviceValues* values, REFPROPERTYKEY key) {
    wpd::PropVariant pv;
    if (!fetch(values, key, pv) || pv.get()->vt != VT_LPWSTR || pv.get()->pwszVal == nullptr) return std::nullopt;
    // Copies up to the terminating null, so the result does not depend on pv, which ends with this
    // function.
    return std::wstring(pv.get()->pwszVal);
}

std::optional<std::vector<std::uint8_t>> readBuffer(IPortableDeviceValues* values, REFPROPERTYKEY key) {
    wpd::PropVariant pv;
    if (!fetch(values, key, pv) || pv.get()->vt != (VT_VECTOR | VT_UI1)) return std::nullopt;
    const CAUB& bytes = pv.get()->caub;
    // An empty buffer is a present value: it gives an empty vector, not nullopt, and pElems is not
    // touched.
    if (bytes.cElems == 0) return std::vector<std::uint8_t>{};
    return std::vector<std::uint8_t>(bytes.pElems, bytes.pElems + bytes.cElems);
}

std::optional<std::vector<std::uint32_t>> readU32List(IPortableDeviceValues* values, REFPROPERTYKEY key) {
    wpd::PropVariant pv;
    if (!fetch(values, key, pv) || pv.get()->vt != VT_UNKNOWN || pv.get()->punkVal == nullptr) return std::nullopt;
    wpd::ComPtr<IPortableDevicePropVariantCollection> collection;
    if (FAILED(pv.get()->punkVal->QueryInterface(wpd::IID_IPortableDevicePropVariantCollection, collection.putVoid())))
        return std::nullopt;
    // The elements are read through the concrete class, so a collection that from() does not
    // recognise gives nullopt, even though it answered QueryInterface.
    PropVariantCollection* own = PropVariantCollection::from(collection.get());
    if (own == nullptr) return std::nullopt;
    std::vector<std::uint32_t> list;
    bool allNumbers = true;
    for (std::size_t i = 0; i < own->size(); ++i) {
        // The callback cannot end the loop, so a misfit is only noted in the flag and the walk
        // goes on. For the elements 5, a string and 7, the list gathers 5 and 7, but the result is
        // nullopt. An empty collection gives an empty list.
        own->with(i, [&](const StoredValue& v) {
            ULONG n = 0;
            if (SUCCEEDED(v.readUInt32(n))) {
                list.push_back(n);
            } else {
                allNumbers = false;
            }
        });
    }
    if (!allNumbers) return std::nullopt;
    return list;
}

// An unrecognised collection and one without keys both give an empty vector, so a caller cannot
// tell them apart here.
std::vector<PROPERTYKEY> keysOf(IPortableDeviceKeyCollection* keys) {
    if (KeyCollection* own = KeyCollection::from(keys)) return own->keys();
    return {};
}

std::optional<std::vector<std::wstring>> stringsOf(IPortableDevicePropVariantCollection* collection) {
    PropVariantCollection* own = PropVariantCollection::from(collection);
    if (own == nullptr) return std::nullopt;
    std::vector<std::wstring> strings;
    bool allStrings = true;
    for (std::size_t i = 0; i < own->size(); ++i) {
        own->with(i, [&](const StoredValue& v) {
            if (v.type() != VT_LPWSTR) {
                allStrings = false;
                return;
            }
            wpd::TaskString text;
            // A failed or null copy voids the whole result as a wrong type does, because skipping
            // the element would shift the positions of those after it.
            if (SUCCEEDED(v.copyString(text.put())) && text.get() != nullptr) {
                strings.emplace_back(text.get());
            } else {
                allStrings = false;
            }
        });
    }
    if (!allStrings) return std::nullopt;
    return strings;
}

}  // namespace sim::detail
