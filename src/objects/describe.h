// describe through WPD: what the camera holds about one object.
#pragma once

#include <string_view>

#include "camera/camera.h"

namespace objects {

// Name and size of the WPD object named by item (the host's item_id): object_info, or
// download_failed when its metadata cannot be read.
void describeWpdObject(camera::Camera& camera, std::string_view item);

}  // namespace objects
