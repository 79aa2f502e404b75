// Serving one request read from a host line, by protocol. Each returns false when the line
// ends interactive mode (shutdown), true otherwise.
#pragma once

#include <memory>

#include "app/command_completion.h"
#include "app/request.h"
#include "camera/camera_list.h"

namespace app {

// Today's rules: shutdown first and alone; a selected camera (the exact id, else the only
// camera) gets disconnect, else connect; else each of trigger, describe, sony_describe,
// download and delete the line holds, in that order, where the camera's driver has it and
// its session is open. Nothing else, and no line of its own. The line is served completely,
// one thing at a time with the monitor's cycle, before it returns.
bool serveProtocol1(camera::CameraList& cameras, const Request& request);

// One command per line, answered: command_rejected with a reason, or the command's own
// lines and command_done; every line carries the request's id. A command for a camera is
// handed to the camera's worker and this returns at once; list is answered here. For
// shutdown, `shutdownDone` receives its completion: its command_done is written when the
// caller lets go of it, once the cameras are done.
bool serveProtocol2(camera::CameraList& cameras, const Request& request,
                    std::shared_ptr<CommandCompletion>& shutdownDone);

}  // namespace app
