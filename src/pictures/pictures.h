// Pictures without maker knowledge (protocol 2): every picture a camera tells of becomes
// picture_added; a capture waits for its camera's next picture; a tethered camera's pictures
// are downloaded into its folder. All of it that calls a camera runs on that camera's worker
// (camera/worker.h); waits that end without a picture end on the capture board's thread
// (pictures/capture_board.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "camera/camera.h"

namespace pictures {

struct Settings {
    // While a capture waits on a camera, its worker polls it this often (zero: only when the
    // monitor's cycle or a WPD event asks).
    std::chrono::milliseconds capturePoll{50};
};

// For one run of the bridge. Until start() and after stop(), pictures are only announced.
void start(Settings settings = {});
// Ends every capture still waiting (capture_failed, then its command_done) and stops.
// Again, nothing.
void stop();

// On the camera's worker, for each picture a poll told of, in order: picture_added; then the
// picture is matched to the camera's releases (camera/releases.h): the capture waiting for
// its release takes it and saves it; any other picture, when the camera is tethered, is
// downloaded into the camera's folder. A picture in the way of a waiting capture (a Sony's
// shot in memory) is then downloaded into that capture's folder.
void pictureAdded(camera::Camera& camera, const camera::Picture& picture);

// On the camera's worker: a trigger released the shutter (its picture is the host's).
void released(camera::Camera& camera);

// On the camera's worker once its session has ended (disconnect, a failed poll, unplugged):
// the captures waiting on it end at once, and its releases are forgotten.
void sessionEnded(camera::Camera& camera);

// How often the camera's worker polls by itself now: Settings::capturePoll while a capture
// waits on it, otherwise never (zero).
std::chrono::milliseconds pollEvery(const camera::Camera& camera);

struct CaptureRequest {
    std::string path;  // the host's path: a file, or a folder for the camera's file name
    bool keep = false;
    std::chrono::milliseconds timeout{30'000};
    std::optional<std::string> requestId;  // every later line carries it
    // Held until the capture ends: its command_done is written when the last holder lets go.
    std::shared_ptr<const void> completion;
    // Focus first (a camera whose driver can): focus_done, and capture_failed at focus when
    // the camera could not.
    bool focus = false;
};

inline constexpr std::chrono::milliseconds kDefaultCaptureTimeout{30'000};

// On the worker of a camera whose session is open: fires the shutter (the trigger's lines),
// then, unless that failed (capture_failed at trigger), waits for the picture of its release
// without holding anything; the download, the delete and the closing line come when the
// picture does, on the worker again.
void capture(camera::Camera& camera, CaptureRequest request);

}  // namespace pictures
