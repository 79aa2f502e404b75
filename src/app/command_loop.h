// The command reader of interactive mode: one host command per line, routed to the
// operation that serves it on the camera it names.
#pragma once

#include <istream>

#include "camera/camera_list.h"

namespace app {

// Reads until end of input, a read error or a shutdown line. Each line is handled
// completely, under the camera list's lock, before the next is read.
void commandLoop(camera::CameraList& cameras, std::istream& in);

}  // namespace app
