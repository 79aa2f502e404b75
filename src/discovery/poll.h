// The poll of one camera: whatever its driver asks the camera (a maker's event or property
// data, the objects WPD told of), and the end of the session when that fails. It runs on the
// camera's worker: once per monitor cycle, and more often while a capture waits.
#pragma once

#include "camera/camera.h"

namespace discovery {

// Polls the camera when its session is open and its driver polls; otherwise nothing. A
// camera that answers it is busy is left as it is, to be polled again. A failed poll ends
// the session: error line, not wanted any more, closed, its waiting captures ended,
// session_closed.
void pollCamera(camera::Camera& camera);

}  // namespace discovery
