// The command reader of interactive mode: one host command per line, routed by maker to
// the operation that serves it.
#pragma once

#include <istream>

#include "discovery/registry.h"

namespace app {

// Reads until end of input, a read error or a shutdown line. Each line is handled
// completely, under registryMutex, before the next is read.
void commandLoop(discovery::CameraRegistry& registry, std::istream& in);

}  // namespace app
