// Focus on an EOS body: the remote release's half press, which returns once the camera has
// focused or given up, the camera's event records read for what it came to, then letting go.
#pragma once

#include "camera/camera.h"
#include "drivers/canon/canon_events.h"

namespace drivers {

// In focus when the records say so. A body that says nothing there is taken at its half
// press's word: in focus unless it answered 0xA008 (which is also "not in focus" on a body
// that does tell).
camera::FocusResult canonFocus(camera::Camera& camera, CanonEvents& events);

}  // namespace drivers
