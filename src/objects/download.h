// download: one object copied to a path, the host's or one the bridge chose.
#pragma once

#include <string_view>

#include "camera/camera.h"

namespace objects {

// item is the host's item_id. The fetch functions make the destination's staged file before
// the camera is asked for anything (a destination that cannot be made fails at once, with
// the system's error), write the progress lines of the transfer (the last one, done = total,
// once the file is whole), put the file in place only once it is whole, and say how it came
// out; a failed fetch leaves whatever was at the destination as it was. The download
// functions serve the host's download command: its destination, then the closing line,
// download_finished or download_failed.

// The WPD object named by item, read as a stream.
camera::Transfer fetchWpdObject(camera::Camera& camera, std::string_view item, const camera::Destination& to);
void downloadWpdObject(camera::Camera& camera, std::string_view item, std::string_view path);

// The object named by its PTP handle in item, fetched with GetObject. With `inPieces`, for a
// camera that reads objects in pieces (GetPartialObject) and while it has work to do between
// pieces (camera::Camera::betweenPieces: its live view), the object comes in pieces with
// that work in between, so that a picture's download does not hold it up.
camera::Transfer fetchPtpObject(camera::Camera& camera, std::string_view item, const camera::Destination& to,
                                bool inPieces = false);
void downloadPtpObject(camera::Camera& camera, std::string_view item, std::string_view path, bool inPieces = false);

// Where the host's download goes: the path as sent; in protocol 2 a path naming a folder
// gets the object's own file name inside it (as a capture's picture does), a name the bridge
// chose. The object's name is asked of the camera by its PTP handle or its WPD object id.
camera::Destination ptpDestination(camera::Camera& camera, std::string_view item, std::string_view path);
camera::Destination wpdDestination(camera::Camera& camera, std::string_view item, std::string_view path);

// download_finished with the path the file is at, or download_failed with the failure.
void reportDownload(const camera::Camera& camera, std::string_view item, const camera::Transfer& transfer);

}  // namespace objects
