// Windows: the console's control events. The handler runs on a thread the system starts for
// it. Ctrl-C and Ctrl-Break ask for the end and return; closing the console window, logoff
// and shutdown ask for it and hold the handler until the run is over, since the system ends
// the process once the handler returns. The command reader may be blocked reading standard
// input: its read of a line is cancelled (CancelSynchronousIo) until it has stopped reading,
// which makes std::getline fail there, as the end of input does.
#ifdef _WIN32

#include <windows.h>

#include <atomic>

#include "app/stop_request.h"

namespace app {
namespace {

std::atomic<bool> requested{false};
std::atomic<bool> reading{true};      // the command reader may still read
std::atomic<bool> readingLine{false};  // it is in the middle of reading a line
// Made once and kept for the life of the process: the system's handler thread may wait on
// them until the process ends.
HANDLE stopEvent = nullptr;   // manual reset: set once the end is asked for
HANDLE endedEvent = nullptr;  // manual reset: set once the run is over
HANDLE readerThread = nullptr;

void makeEvents() {
    if (stopEvent == nullptr) stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (endedEvent == nullptr) endedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

BOOL WINAPI onConsoleEvent(DWORD type) {
    const bool interrupt = type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
    const bool closing = type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT;
    if (!interrupt && !closing) return FALSE;
    // A second interrupt goes to the default handler, which ends the process at once.
    if (requested.exchange(true) && interrupt) return FALSE;
    SetEvent(stopEvent);
    // Only a read of a command line is cancelled, never the reader's other work (the lines
    // it writes). A read about to start when the cancel came is cancelled by the next round.
    while (reading.load()) {
        if (readingLine.load() && readerThread != nullptr) CancelSynchronousIo(readerThread);
        Sleep(20);
    }
    if (closing) WaitForSingleObject(endedEvent, INFINITE);
    return TRUE;
}

}  // namespace

void installStopHandlers() {
    makeEvents();
    if (readerThread == nullptr) {
        // CancelSynchronousIo needs the right to end the thread.
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &readerThread,
                        THREAD_TERMINATE, FALSE, 0);
    }
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
}

void requestStop() {
    makeEvents();
    requested.store(true);
    SetEvent(stopEvent);
}

bool stopRequested() { return requested.load(); }

bool waitForStop(std::chrono::milliseconds timeout) {
    makeEvents();
    if (requested.load()) return true;
    return WaitForSingleObject(stopEvent, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

void resetStopRequest() {
    makeEvents();
    requested.store(false);
    ResetEvent(stopEvent);
}

ReadingLine::ReadingLine() { readingLine.store(true); }
ReadingLine::~ReadingLine() { readingLine.store(false); }

void readingEnded() { reading.store(false); }

void runEnded() {
    makeEvents();
    SetEvent(endedEvent);
}

}  // namespace app

#endif
