// The PC-remote handshake that opens a Sony session, and the priority between the
// application's controls and the camera's own.
#pragma once

#include <cstdint>
#include <optional>

#include "camera/camera.h"
#include "wpd/ptp_executor.h"

namespace drivers::sony {

// The PC remote version the bridge asks for: 3.00. A body answers with the version it has.
inline constexpr std::uint16_t kPcRemoteVersion = 300;

struct Handshake {
    bool succeeded = false;
    // The PC remote version the camera answered GetExtDeviceInfo with; nothing when its
    // answer did not say.
    std::optional<std::uint16_t> version;
};

// Connect phases 1 and 2, GetExtDeviceInfo, Connect phase 3, each only after the one before
// succeeded; every step has a data phase (the Connect phases' are dropped). One message
// line with the codes of the last step that ran. Then, once the handshake succeeded, the
// application takes priority (setPriority).
Handshake handshake(camera::Camera& camera);

// PriorityMode (0xD25A, an INT8) set to 1, the application's, or 0, the camera's own
// controls'; a camera that answers busy is asked again.
wpd::PtpResult setPriority(IPortableDevice* device, bool application);

}  // namespace drivers::sony
