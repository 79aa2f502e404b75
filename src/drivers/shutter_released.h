// How every driver reports a released shutter: its maker's release message, which protocol
// 2 follows with the maker-neutral shutter_released.
#pragma once

#include <string>

#include "camera/camera.h"

namespace drivers {

void reportShutterReleased(const camera::Camera& camera, const std::string& releasedLine);

}  // namespace drivers
