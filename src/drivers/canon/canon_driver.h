// The Canon driver: remote and event mode at session start, the event poll, the remote
// release pair, and objects named by their PTP handle.
#pragma once

#include <memory>

#include "camera/driver.h"

namespace drivers {

std::unique_ptr<camera::Driver> makeCanonDriver();

}  // namespace drivers
