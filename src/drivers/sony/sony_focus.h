// Focus on a Sony body: the AutoFocus control's half press, the focus indication property
// until it says whether the camera found focus, then letting go.
#pragma once

#include "camera/camera.h"

namespace drivers {

camera::FocusResult sonyFocus(camera::Camera& camera);

}  // namespace drivers
