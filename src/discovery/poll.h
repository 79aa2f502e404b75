// The monitor cycle's poll of one camera: whatever its driver asks the camera once per
// cycle (a maker's event or property data), and the end of the session when that fails.
#pragma once

#include "camera/camera.h"

namespace discovery {

// Polls one camera whose session is open, when its driver polls; others are skipped. A
// failed poll ends the session: error line, not wanted any more, closed, session_closed.
void pollCamera(camera::Camera& camera);

}  // namespace discovery
