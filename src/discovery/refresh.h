// One pass that brings the list of known cameras in line with what WPD lists now:
// announces new devices, reopens sessions the host still wants, removes vanished devices.
#pragma once

#include <string>

#include "camera/camera_list.h"
#include "wpd/platform.h"

namespace discovery {

// Runs on the monitor thread, the one thread that changes the list; it takes the list's
// lock for each change and lookup. A new camera gets its worker here; a camera that is gone
// is closed on its worker, which then ends.
void refreshDevices(IPortableDeviceManager* manager, camera::CameraList& cameras);

// The device's friendly name, empty when it cannot be read.
std::wstring readFriendlyName(IPortableDeviceManager* manager, LPCWSTR deviceId);

}  // namespace discovery
