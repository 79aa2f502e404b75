// camera_info through WPD: the device object's manufacturer, model, serial number, firmware
// and battery level, and each storage object's capacity and free space.
#pragma once

#include <optional>

#include "camera/camera.h"
#include "settings/camera_state.h"

namespace objects {

struct InfoRead {
    std::optional<events::lines::Failure> failure;
    settings::CameraInfo info;
};

// A property the device does not have stays empty (the battery: no level); a failing call
// is the failure.
InfoRead readWpdCameraInfo(camera::Camera& camera);

}  // namespace objects
