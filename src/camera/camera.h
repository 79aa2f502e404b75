// One known camera: its ids, its driver, the host's wish to be connected, and the handles
// of its session. Everything about a camera that is not its maker's is here; what is its
// maker's is behind the driver.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "camera/added_objects.h"
#include "camera/driver.h"
#include "wpd/com_ptr.h"

namespace camera {

// Move-only: moving it (as the list does when it grows or closes a gap) hands the session
// handles over without touching their reference counts. Sessions are closed explicitly
// (session::closeSession) before a camera is removed; the owners here only make sure nothing
// leaks on any other path.
struct Camera {
    std::string id;             // WPD device id in UTF-8; the camera_id of its lines
    std::string name;           // friendly name as announced (may be empty)
    std::int32_t vendorId = 0;  // the USB vendor id announced for it; 0 = none known
    std::unique_ptr<Driver> driver;  // set when the camera is attached, never null after
    bool wantConnected = false;      // the host asked for a session
    // Tethering (protocol 2, set by connect): the folder every new picture goes into, empty
    // for none, and whether it is then deleted from the camera.
    std::string autoDownload;
    bool autoDelete = false;

    wpd::ComPtr<IPortableDevice> device;                  // set exactly while a session is open
    wpd::ComPtr<IPortableDeviceEventCallback> eventSink;  // registered with Advise
    wpd::TaskString eventCookie;                          // Advise's cookie, for Unadvise
    // Protocol 2: what the event callback heard was added during the session.
    std::shared_ptr<AddedObjects> addedObjects;
};

}  // namespace camera
