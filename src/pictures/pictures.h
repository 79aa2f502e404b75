// Pictures without maker knowledge (protocol 2): every picture a camera tells of becomes
// picture_added; a capture waits for its camera's next picture; a tethered camera's pictures
// are downloaded into its folder. Downloads and the ends of waits run on the capture board's
// thread (pictures/capture_board.h), each under the camera list's lock, so neither the
// command reader nor the monitor waits for a picture.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "camera/camera_list.h"

namespace pictures {

// For one run of the bridge: the list the captures and tethered downloads find their camera
// in. Until start() and after stop(), pictures are only announced.
void start(camera::CameraList& cameras);
// Ends every capture still waiting (capture_failed, then its command_done), finishes the
// downloads under way and queued, and stops. Without the camera list's lock; again, nothing.
void stop();

// The monitor, with the list lock held, for each picture a poll told of, in order:
// picture_added; then the first capture waiting on that camera takes it, or else, when the
// camera is tethered, it is queued for download into the camera's folder.
void pictureAdded(camera::Camera& camera, const camera::Picture& picture);

// The monitor, with the list lock held, once per cycle: captures waiting on a camera that is
// gone or has no open session end.
void endWaitsWithoutSession(const camera::CameraList& cameras);

struct CaptureRequest {
    std::string path;  // the host's path: a file, or a folder for the camera's file name
    bool keep = false;
    std::chrono::milliseconds timeout{30'000};
    std::optional<std::string> requestId;  // every later line carries it
    // Held until the capture ends: its command_done is written when the last holder lets go.
    std::shared_ptr<const void> completion;
};

inline constexpr std::chrono::milliseconds kDefaultCaptureTimeout{30'000};

// With the list lock held, on a camera whose session is open: fires the shutter (the
// trigger's lines), then, unless that failed (capture_failed at trigger), waits for the
// camera's next picture without holding anything; the download, the delete and the closing
// line come later on the board's thread.
void capture(camera::Camera& camera, CaptureRequest request);

}  // namespace pictures
