// A Nikon body's own event queue (GetEvent, 0x90C7): what happened on the camera since the
// last read (a property changed, an object added), each read emptying it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "camera/device_events.h"
#include "wpd/platform.h"
#include "wpd/ptp_executor.h"

namespace drivers::nikon {

// u16 count, then that many entries of u16 event code and u32 parameter, in the camera's
// order. A count larger than the data gives the entries that are there whole.
std::vector<camera::DeviceEvent> readEventQueue(std::span<const std::uint8_t> data);

// GetEvent: the camera's answer, and the entries when it answered OK.
wpd::PtpResult takeEvents(IPortableDevice* device, std::vector<camera::DeviceEvent>& events);

}  // namespace drivers::nikon
