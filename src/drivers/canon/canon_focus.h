// Focus on an EOS body: the remote release's half press, which returns once the camera has
// focused (or answers that it could not), then letting go.
#pragma once

#include "camera/camera.h"

namespace drivers {

camera::FocusResult canonFocus(camera::Camera& camera);

}  // namespace drivers
