// The standard driver, for every camera without operations of its own: standard PTP
// InitiateCapture as shutter, and WPD's own describe, download and delete of objects named
// by their WPD object id. New pictures arrive as WPD object_added events.
#pragma once

#include <memory>

#include "camera/driver.h"

namespace drivers {

std::unique_ptr<camera::Driver> makeStandardDriver();

}  // namespace drivers
