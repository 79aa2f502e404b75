// The end of a run asked for from outside the host protocol: SIGINT or SIGTERM on POSIX;
// Ctrl-C, Ctrl-Break, closing the console window, logoff or shutdown on Windows. The run then
// ends the way `shutdown` ends it: the command reader stops reading, the monitor stops,
// every camera finishes what it was given and closes its session, and the process exits
// with 0. A second Ctrl-C, SIGINT or SIGTERM ends the process at once, as without handlers.
#pragma once

#include <chrono>

namespace app {

// Installs the handlers; from main, once, on the thread that will read the commands.
void installStopHandlers();

// Asks for the end as a handler does (safe in a signal handler once the handlers are
// installed; tests call it too).
void requestStop();
bool stopRequested();
// Waits up to `timeout` for the request; true when it has come.
bool waitForStop(std::chrono::milliseconds timeout);
// Forgets a request (tests).
void resetStopRequest();

#ifndef _WIN32
// A descriptor that is readable once the end is asked for, for poll() beside others.
int stopDescriptor();
#else
// An event (a HANDLE) that is set once the end is asked for, to wait for beside others.
void* stopEvent();
#endif

// The run is over, its lines written and its sessions closed: a Windows handler of a closing
// console, logoff or shutdown, which must hold the process until then, lets it go.
void runEnded();

}  // namespace app
