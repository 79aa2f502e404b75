// download: one object copied to the path the host names.
#pragma once

#include <fstream>
#include <string_view>

#include "discovery/registry.h"

namespace objects {

// item and path are the host's item_id and path.

// Cameras that are neither Canon nor Sony: the WPD object named by item, read as a stream
// and written chunk by chunk.
void downloadWpdObject(discovery::CameraRecord& record, std::string_view item, std::string_view path);

// Canon and Sony: the object named by its PTP handle in item, fetched with GetObject chunk
// by chunk into a staged file beside the destination, which replaces the destination once
// the object is whole and the camera answered OK.
void downloadPtpObject(discovery::CameraRecord& record, std::string_view item, std::string_view path);

}  // namespace objects
