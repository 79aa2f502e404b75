// The Nikon driver: a standard camera (shutter, pictures, WPD objects, settings) of Nikon's
// (its white balance codes and focus), with a live view of its own, a still taken during
// live view through its own capture operation, and, in protocol 2, the body's own event
// queue read in every poll where the body lists it.
#pragma once

#include <memory>

#include "camera/driver.h"

namespace drivers {

std::unique_ptr<camera::Driver> makeNikonDriver();

}  // namespace drivers
