// describe through WPD: what the camera holds about one object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "camera/camera.h"

namespace objects {

// What WPD tells of one object: its file name (the original one, else its name) and size.
struct ObjectSummary {
    HRESULT status = S_OK;  // the first failing call, or the last one
    std::string name;
    std::uint64_t size = 0;  // 0 when not told
    bool ok() const { return SUCCEEDED(status) && !name.empty(); }
};
ObjectSummary readWpdObject(camera::Camera& camera, std::string_view item);

// Name and size of the WPD object named by item (the host's item_id): object_info, or
// download_failed when its metadata cannot be read.
void describeWpdObject(camera::Camera& camera, std::string_view item);

// Name and size of the object with this PTP handle, from its ObjectInfo (GetObjectInfo):
// object_info with item as item_id, or download_failed "Canon GetObjectInfo failed".
void describePtpObject(camera::Camera& camera, std::string_view item, std::uint32_t handle);

}  // namespace objects
