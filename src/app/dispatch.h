// Serving one request read from a host line, by protocol. Each returns false when the line
// ends interactive mode (shutdown), true otherwise. Every line is handled completely, under
// the camera list's lock, before the next is read.
#pragma once

#include "app/request.h"
#include "camera/camera_list.h"

namespace app {

// Today's rules: shutdown first and alone; a selected camera (the exact id, else the only
// camera) gets disconnect, else connect; else each of trigger, describe, sony_describe,
// download and delete the line holds, in that order, where the camera's driver has it and
// its session is open. Nothing else, and no line of its own.
bool serveProtocol1(camera::CameraList& cameras, const Request& request);

// One command per line, answered: command_rejected with a reason, or the command's own
// lines and command_done; every line carries the request's id.
bool serveProtocol2(camera::CameraList& cameras, const Request& request);

}  // namespace app
