// The command reader of interactive mode: one host command per line, routed to the
// operation that serves it on the camera it names.
#pragma once

#include <istream>
#include <memory>

#include "app/command_completion.h"
#include "camera/camera_list.h"

namespace app {

// Reads until end of input, a read error or a shutdown line. Protocol 1 serves each line
// completely before the next is read; protocol 2 hands each camera's commands to its worker
// and reads on. Returns the completion of protocol 2's shutdown command (null otherwise):
// its command_done is written when the caller lets go of it.
std::shared_ptr<CommandCompletion> commandLoop(camera::CameraList& cameras, std::istream& in);

}  // namespace app
