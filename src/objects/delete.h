// delete: one object removed from the camera.
#pragma once

#include <optional>
#include <string_view>

#include "camera/camera.h"

namespace objects {

// IPortableDeviceContent::Delete of the WPD object named by item (the host's item_id):
// delete_finished, or delete_failed with the HRESULT.
void deleteWpdObject(camera::Camera& camera, std::string_view item);
// PTP DeleteObject of the handle in item: delete_finished, or delete_failed.
void deletePtpObject(camera::Camera& camera, std::string_view item);

// The same without the line: nothing when the object is gone, else why not.
std::optional<events::lines::Failure> eraseWpdObject(camera::Camera& camera, std::string_view item);
std::optional<events::lines::Failure> erasePtpObject(camera::Camera& camera, std::string_view item);
// delete_finished, or delete_failed with the failure.
void reportDelete(const camera::Camera& camera, std::string_view item,
                  const std::optional<events::lines::Failure>& failure);

}  // namespace objects
