// Objects named by their persistent unique id (an object-added event of a driver that sends
// no WPD_OBJECT_ID): the object id the session knows them by.
#pragma once

#include <string>
#include <vector>

#include "wpd/platform.h"

namespace drivers {

// The WPD object id of each persistent unique id, in order (one call for them all): empty
// for one that names no object on the camera now, and for all of them when the device cannot
// be asked.
std::vector<std::string> objectIdsOf(IPortableDevice* device, const std::vector<std::string>& persistentIds);

}  // namespace drivers
