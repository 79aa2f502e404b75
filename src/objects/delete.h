// delete through WPD: one object removed from the camera.
#pragma once

#include <string_view>

#include "camera/camera.h"

namespace objects {

// IPortableDeviceContent::Delete of the WPD object named by item (the host's item_id):
// delete_finished, or delete_failed with the HRESULT.
void deleteWpdObject(camera::Camera& camera, std::string_view item);

}  // namespace objects
