// The world of the COM server DLL.
#pragma once

namespace sim::com_server {

// Installs the world the DLL serves, once, at the first request for a class object: the
// world file BRINDLE_WORLD names or the default three cameras, with the action lines of the
// pipe BRINDLE_WORLD_CONTROL names (scripts/wine-bridge.sh turns --world and --world-control
// into these), as the native binary does for its options. When the file or the pipe cannot be
// used, the process ends as the native binary does: the problem on standard error, exit
// status 2.
void installServerWorld();

}  // namespace sim::com_server
