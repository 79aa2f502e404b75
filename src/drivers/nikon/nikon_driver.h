// The Nikon driver: a standard camera (shutter, pictures, WPD objects) with a live view of
// its own, and a still taken during live view through its own capture operation.
#pragma once

#include <memory>

#include "camera/driver.h"

namespace drivers {

std::unique_ptr<camera::Driver> makeNikonDriver();

}  // namespace drivers
