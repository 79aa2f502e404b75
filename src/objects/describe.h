// describe and sony_describe: what the camera holds about one object.
#pragma once

#include <string_view>

#include "discovery/registry.h"

namespace objects {

// Name and size of the WPD object named by item (the host's item_id): object_info, or
// download_failed when its metadata cannot be read.
void describeObject(discovery::CameraRecord& record, std::string_view item);

// The PTP ObjectInfo dataset of the Sony in-memory shot 0xFFFFC001, passed on as hex.
void describeSonyObject(discovery::CameraRecord& record);

}  // namespace objects
