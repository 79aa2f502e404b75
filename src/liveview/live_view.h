// Live view (protocol 2): a camera's frames fetched on its worker at the rate the host
// asked for, between the camera's other work, and handed to the frame writer
// (liveview/frame_writer.h). Captures and triggers go on meanwhile; the driver starts the
// camera's live view again when the camera left it for a still.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "camera/camera.h"

namespace liveview {

// For one run of the bridge: the frame writer's thread. Until start() and after stop(), no
// live view starts.
void start();
void stop();

struct Request {
    int fps = 10;
    std::string path;  // empty: frames in the lines
};

inline constexpr int kDefaultFps = 10;

// On the camera's worker, its session open: starts the camera's live view (its failure line
// when the camera refuses), or, when it runs, changes its rate and where its frames go.
void begin(camera::Camera& camera, const Request& request);

// On the camera's worker: the live view ends (the camera is told to stop it while its
// session is open and it is not gone), then live_view_stopped with the reason. Nothing when
// none runs.
void end(camera::Camera& camera, std::string_view reason);

}  // namespace liveview
