// The process from COM start-up to shut-down: the monitor thread, one of the two run
// modes, and the closing of every session at the end.
#pragma once

#include <istream>

#include "app/options.h"

namespace app {

// Returns the exit status: 1 when COM cannot be initialised (nothing else is done), else 0.
// `in` is read only in interactive mode.
int runBridge(const Options& options, std::istream& in);

}  // namespace app
