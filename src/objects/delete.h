// delete: one object removed from the camera.
#pragma once

#include <string_view>

#include "discovery/registry.h"

namespace objects {

// Cameras that are neither Canon nor Sony: IPortableDeviceContent::Delete of the WPD id.
void deleteWpdObject(discovery::CameraRecord& record, std::string_view itemId);

// Canon: PTP DeleteObject of the handle in itemId.
void deleteCanonObject(discovery::CameraRecord& record, std::string_view itemId);

}  // namespace objects
