// download: one object copied to the path the host names.
#pragma once

#include <fstream>
#include <string_view>

#include "camera/camera.h"

namespace objects {

// item and path are the host's item_id and path. The fetch functions write the progress
// lines of the transfer (the last one, done = total, once the file is whole) and say how it
// came out; the download functions add the closing line, download_finished or
// download_failed.

// The WPD object named by item, read as a stream and written chunk by chunk.
camera::Transfer fetchWpdObject(camera::Camera& camera, std::string_view item, std::string_view path);
void downloadWpdObject(camera::Camera& camera, std::string_view item, std::string_view path);

// The object named by its PTP handle in item, fetched with GetObject chunk by chunk into a
// staged file beside the destination, which replaces the destination once the object is
// whole and the camera answered OK.
camera::Transfer fetchPtpObject(camera::Camera& camera, std::string_view item, std::string_view path);
void downloadPtpObject(camera::Camera& camera, std::string_view item, std::string_view path);

// download_finished, or download_failed with the transfer's failure.
void reportDownload(const camera::Camera& camera, std::string_view item, std::string_view path,
                    const camera::Transfer& transfer);

}  // namespace objects
