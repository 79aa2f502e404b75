// The world of the COM server DLL.
#pragma once

#include "sim/platform_api.h"

namespace sim::com_server {

// Installs the world the DLL serves, once, at the first request for a class object:
// the default world of three cameras, or the world file that BRINDLE_WORLD names. On
// failure it says why on standard error and returns the HRESULT every request for a class
// object then fails with.
HRESULT installServerWorld();

}  // namespace sim::com_server
