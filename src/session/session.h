// Opening and closing the WPD session of one camera, and the host's wish to be connected.
// Everything here runs with registryMutex held, except the final closing of every
// session at process end.
#pragma once

#include "discovery/registry.h"
#include "wpd/com_ptr.h"

namespace session {

// Opens the device, runs its maker's remote-mode setup and subscribes to its events. On any
// failure the record is left closed and the failing HRESULT returned; an already open
// session returns S_OK at once.
HRESULT openSession(discovery::CameraRecord& record);

// Unsubscribes, closes and releases; safe on a closed record; writes no line.
void closeSession(discovery::CameraRecord& record);

// The client information every driver is shown on open; null when it cannot be made.
wpd::ComPtr<IPortableDeviceValues> makeClientInfo();

// Marks the camera as wanted and opens its session: session_opened, or the session error.
void connectCamera(discovery::CameraRecord& record);

// Marks the camera as not wanted, closes its session and writes session_closed.
void disconnectCamera(discovery::CameraRecord& record);

}  // namespace session
