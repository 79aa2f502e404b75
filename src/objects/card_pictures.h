// list_pictures: every picture on a camera's cards, with the folders it is in, named the
// way the camera's driver names objects: by WPD object id (the standard driver) or by PTP
// object handle (makers whose objects are named by handle).
#pragma once

#include <functional>
#include <optional>

#include "camera/camera.h"
#include "settings/camera_state.h"

namespace objects {

using PictureSink = std::function<void(const settings::CardPicture&)>;

// Walks every storage object below the device object, folder by folder; each object that
// is no folder is a picture, its item_id the WPD object id.
std::optional<events::lines::Failure> listWpdPictures(camera::Camera& camera, const PictureSink& each);

// GetStorageIDs, then GetObjectHandles of each storage and the ObjectInfo of each object;
// each object that is no folder is a picture, its item_id the handle ("0x0000001a").
std::optional<events::lines::Failure> listPtpPictures(camera::Camera& camera, const PictureSink& each);

}  // namespace objects
