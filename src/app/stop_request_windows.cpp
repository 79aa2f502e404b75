// Windows: the console's control events. The handler runs on a thread the system starts for
// it. Ctrl-C and Ctrl-Break ask for the end and return; closing the console window, logoff
// and shutdown ask for it and hold the handler until the run is over, since the system ends
// the process once the handler returns. The command reader waits for its input beside the
// stop event (app/standard_input.h).
#ifdef _WIN32

#include <windows.h>

#include <atomic>
#include <mutex>

#include "app/stop_request.h"

namespace app {
namespace {

std::atomic<bool> requested{false};
// Made once and kept for the life of the process: the system's handler thread may wait on
// them until the process ends.
HANDLE stopped = nullptr;     // manual reset: set once the end is asked for
HANDLE endedEvent = nullptr;  // manual reset: set once the run is over
std::once_flag eventsMade;

void makeEvents() {
    std::call_once(eventsMade, [] {
        stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        endedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    });
}

BOOL WINAPI onConsoleEvent(DWORD type) {
    const bool interrupt = type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
    const bool closing = type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT;
    if (!interrupt && !closing) return FALSE;
    // A second interrupt goes to the default handler, which ends the process at once.
    if (requested.exchange(true) && interrupt) return FALSE;
    SetEvent(stopped);
    if (closing) WaitForSingleObject(endedEvent, INFINITE);
    return TRUE;
}

}  // namespace

void installStopHandlers() {
    makeEvents();
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
}

void requestStop() {
    makeEvents();
    requested.store(true);
    SetEvent(stopped);
}

bool stopRequested() { return requested.load(); }

bool waitForStop(std::chrono::milliseconds timeout) {
    makeEvents();
    if (requested.load()) return true;
    return WaitForSingleObject(stopped, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

void resetStopRequest() {
    makeEvents();
    requested.store(false);
    ResetEvent(stopped);
}

void* stopEvent() {
    makeEvents();
    return stopped;
}

void runEnded() {
    makeEvents();
    SetEvent(endedEvent);
}

}  // namespace app

#endif
