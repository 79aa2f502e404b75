// The platform's own access to values sets and collections: results and event parameters it
// makes, and the parameters the program hands it. Writing goes straight into the core's
// objects, uncounted. Reading goes through GetValue and the collections' own access, calls
// the program itself does not make, so faults injected into its calls do not hit the driver.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/wpd_objects.h"  // newValues, newPropVariantCollection
#include "sim/platform_api.h"
#include "wpd/com_ptr.h"

namespace sim::detail {

void putU32(IPortableDeviceValues* values, REFPROPERTYKEY key, ULONG value);
void putU64(IPortableDeviceValues* values, REFPROPERTYKEY key, ULONGLONG value);
void putError(IPortableDeviceValues* values, REFPROPERTYKEY key, HRESULT value);
void putGuid(IPortableDeviceValues* values, REFPROPERTYKEY key, const GUID& value);
void putString(IPortableDeviceValues* values, REFPROPERTYKEY key, const std::wstring& value);
void putUnknown(IPortableDeviceValues* values, REFPROPERTYKEY key, IUnknown* value);
// A byte buffer of `size` bytes that fill() writes in place.
void putBuffer(IPortableDeviceValues* values, REFPROPERTYKEY key, std::size_t size,
               const std::function<void(std::uint8_t*)>& fill);
void appendU32(IPortableDevicePropVariantCollection* collection, ULONG value);
void appendError(IPortableDevicePropVariantCollection* collection, HRESULT value);
void appendString(IPortableDevicePropVariantCollection* collection, const std::wstring& value);

// nullopt when the key is absent or holds another type.
std::optional<ULONG> readU32(IPortableDeviceValues* values, REFPROPERTYKEY key);
std::optional<ULONGLONG> readU64(IPortableDeviceValues* values, REFPROPERTYKEY key);
std::optional<GUID> readGuid(IPortableDeviceValues* values, REFPROPERTYKEY key);
std::optional<std::wstring> readString(IPortableDeviceValues* values, REFPROPERTYKEY key);
std::optional<std::vector<std::uint8_t>> readBuffer(IPortableDeviceValues* values, REFPROPERTYKEY key);
// A propvariant collection of VT_UI4 values stored under the key.
std::optional<std::vector<std::uint32_t>> readU32List(IPortableDeviceValues* values, REFPROPERTYKEY key);

std::vector<PROPERTYKEY> keysOf(IPortableDeviceKeyCollection* keys);
// The VT_LPWSTR elements of a collection; nullopt when an element has another type.
std::optional<std::vector<std::wstring>> stringsOf(IPortableDevicePropVariantCollection* collection);

}  // namespace sim::detail
