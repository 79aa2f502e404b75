// download: one object copied to the path the host names.
#pragma once

#include <fstream>
#include <string_view>

#include "camera/camera.h"

namespace objects {

// item and path are the host's item_id and path.

// The WPD object named by item, read as a stream and written chunk by chunk.
void downloadWpdObject(camera::Camera& camera, std::string_view item, std::string_view path);

// The object named by its PTP handle in item, fetched with GetObject chunk by chunk into a
// staged file beside the destination, which replaces the destination once the object is
// whole and the camera answered OK.
void downloadPtpObject(camera::Camera& camera, std::string_view item, std::string_view path);

}  // namespace objects
