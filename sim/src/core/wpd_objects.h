// Direct creation of the core's WPD objects, for the platform's own use (a device building
// the results it returns, an event's parameters): no CoCreateInstance, so nothing counted
// under it and no COM initialisation needed on the calling thread.
#pragma once

#include "sim/platform_api.h"
#include "wpd/com_ptr.h"

namespace sim::detail {

// Each returns a new, empty object, or null when memory is exhausted.
wpd::ComPtr<IPortableDeviceValues> newValues();
wpd::ComPtr<IPortableDeviceKeyCollection> newKeyCollection();
wpd::ComPtr<IPortableDevicePropVariantCollection> newPropVariantCollection();

}  // namespace sim::detail
