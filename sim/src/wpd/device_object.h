// The WPD objects above a camera's pictures: the device object (WPD_DEVICE_OBJECT_ID), with
// who the camera is and its battery level, and the one storage of its card, with its
// capacity and free space; and which objects lie right below which.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "world/world_state.h"

namespace sim::detail {

// The storage object that holds the objects at the top of the card.
inline constexpr const wchar_t* kStorageObjectId = L"s10001";

bool isDeviceObject(const std::wstring& objectId);
bool isStorageObject(const std::wstring& objectId);

// The properties of the device object or the storage, in the order WPD lists them.
std::vector<PROPERTYKEY> functionalPropertiesOf(const std::wstring& objectId);

// Puts the device object's or the storage's value of `key` into `values`; false when it has
// no such value. With the world's lock held.
bool putFunctionalProperty(IPortableDeviceValues* values, const DeviceState& device, const std::wstring& objectId,
                           REFPROPERTYKEY key);

// The ids of the objects right below one, in order: the storage below the device object,
// the objects at the top of the card below the storage, a folder's objects below it.
// Nothing when there is no such object. With the world's lock held.
std::optional<std::vector<std::wstring>> childrenOf(const DeviceState& device, const std::wstring& parentId);

}  // namespace sim::detail
