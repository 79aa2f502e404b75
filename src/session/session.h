// Opening and closing the WPD session of one camera, and the host's wish to be connected.
// Everything here runs on the camera's worker (camera/worker.h).
#pragma once

#include <functional>

#include "camera/camera.h"
#include "camera/camera_list.h"
#include "wpd/com_ptr.h"

namespace session {

// Opens the device, runs its driver's set-up and subscribes to its events. On any failure
// the camera is left closed and the failing HRESULT returned; an already open session
// returns S_OK at once.
HRESULT openSession(camera::Camera& camera);

// Unsubscribes, lets the driver undo its set-up (an open session of a camera still there),
// closes and releases, and tells the driver; safe on a closed camera; writes no line.
void closeSession(camera::Camera& camera);

// The end of a run, once nothing hands the cameras work any more: every camera's worker
// finishes what it was given, closes the session (writing session_closed for one that was
// open when `announce` says so, else no line) and ends; the cameras that left end too. The
// cameras stay in the list, closed and without workers. `first` runs on each camera's worker
// before its session closes.
void closeEverySession(camera::CameraList& cameras, bool announce = false,
                       const std::function<void(camera::Camera&)>& first = {});

// The client information every driver is shown on open; null when it cannot be made.
wpd::ComPtr<IPortableDeviceValues> makeClientInfo();

// Marks the camera as wanted and opens its session: session_opened, or the session error.
void connectCamera(camera::Camera& camera);

// Marks the camera as not wanted, closes its session and writes session_closed.
void disconnectCamera(camera::Camera& camera);

}  // namespace session
