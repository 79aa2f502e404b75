// Device nodes of the known camera makers (drivers/makers.h) that Windows reports with a
// problem code, announced once per episode: again only after a scan saw the device without
// a problem (or not at all).
#pragma once

namespace discovery {

// Runs at the start of every refresh pass, on the monitor thread.
void scanDeviceProblems();

// Forgets which problems were reported (a new process starts with none).
void resetReportedProblems();

}  // namespace discovery
