// Remote-mode setup at the start of each session: the Canon remote and event modes, and
// the Sony PC Remote handshake. Each reports its steps as message lines and returns whether
// the camera is ready.
#pragma once

#include <string>

#include "wpd/platform.h"

namespace control {

bool setupCanonSession(IPortableDevice* device, const std::string& cameraId);
bool setupSonySession(IPortableDevice* device, const std::string& cameraId);

}  // namespace control
