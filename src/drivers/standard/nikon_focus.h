// Focus on a body of Nikon's vendor extension: AfDrive, then DeviceReady until the camera
// is no longer busy; OutOfFocus says it could not focus.
#pragma once

#include "camera/camera.h"

namespace drivers {

camera::FocusResult nikonFocus(camera::Camera& camera);

}  // namespace drivers
