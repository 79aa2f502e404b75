// One pass that brings the list of known cameras in line with what WPD lists now:
// announces new devices, reopens sessions the host still wants, removes vanished devices.
#pragma once

#include <string>

#include "discovery/registry.h"
#include "wpd/platform.h"

namespace discovery {

// Runs on the monitor thread with registryMutex held.
void refreshDevices(IPortableDeviceManager* manager, CameraRegistry& registry);

// The device's friendly name, empty when it cannot be read.
std::wstring readFriendlyName(IPortableDeviceManager* manager, LPCWSTR deviceId);

}  // namespace discovery
