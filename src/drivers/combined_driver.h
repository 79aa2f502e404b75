// The driver of a camera whose device id carries more than one maker's id.
#pragma once

#include <memory>
#include <vector>

#include "camera/driver.h"

namespace drivers {

// Every part's set-up runs, in the given order, each only while those before it succeeded;
// every other operation is served by the first part that has it. The name joins the parts'
// names with '+'.
std::unique_ptr<camera::Driver> combineDrivers(std::vector<std::unique_ptr<camera::Driver>> parts);

}  // namespace drivers
