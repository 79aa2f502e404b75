// The Sony driver: the PC-remote handshake at session start, the device property poll, the
// AutoFocus and Capture controls as shutter, and the shot that waits in camera memory.
#pragma once

#include <memory>

#include "camera/driver.h"

namespace drivers {

std::unique_ptr<camera::Driver> makeSonyDriver();

}  // namespace drivers
