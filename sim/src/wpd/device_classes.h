// Factories of the WPD classes the platform registers for CoCreateInstance.
#pragma once

#include "sim/platform_api.h"

namespace sim::detail {

HRESULT createDeviceManager(REFIID riid, void** ppv);
HRESULT createPortableDevice(REFIID riid, void** ppv);

}  // namespace sim::detail
