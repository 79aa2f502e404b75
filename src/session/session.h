// Opening and closing the WPD session of one camera, and the host's wish to be connected.
// Everything here runs with the camera list's lock held, except the final closing of every
// session at process end.
#pragma once

#include "camera/camera.h"
#include "wpd/com_ptr.h"

namespace session {

// Opens the device, runs its driver's set-up and subscribes to its events. On any failure
// the camera is left closed and the failing HRESULT returned; an already open session
// returns S_OK at once.
HRESULT openSession(camera::Camera& camera);

// Unsubscribes, closes and releases, and tells the driver; safe on a closed camera; writes
// no line.
void closeSession(camera::Camera& camera);

// The client information every driver is shown on open; null when it cannot be made.
wpd::ComPtr<IPortableDeviceValues> makeClientInfo();

// Marks the camera as wanted and opens its session: session_opened, or the session error.
void connectCamera(camera::Camera& camera);

// Marks the camera as not wanted, closes its session and writes session_closed.
void disconnectCamera(camera::Camera& camera);

}  // namespace session
