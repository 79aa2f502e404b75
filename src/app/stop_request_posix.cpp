// POSIX: SIGINT and SIGTERM set the request and write a byte into a pipe of its own (the one
// thing a signal handler may safely do), which every waiter polls. The byte stays, so the
// pipe stays readable for every waiter until the request is forgotten.
#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include "app/stop_request.h"

namespace app {
namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used in a signal handler");
int wakePipe[2] = {-1, -1};
std::once_flag pipeMade;

void makePipe() {
    std::call_once(pipeMade, [] {
        if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
    });
}

void wake() {
    const int saved = errno;
    const char byte = 1;
    if (wakePipe[1] >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);
    }
    errno = saved;
}

extern "C" void onStopSignal(int) {
    requested.store(true);
    wake();
}

}  // namespace

void installStopHandlers() {
    makePipe();
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Calls of other threads go on as if nothing happened; the second signal finds the
    // default action again and ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void requestStop() {
    makePipe();
    requested.store(true);
    wake();
}

bool stopRequested() { return requested.load(); }

bool waitForStop(std::chrono::milliseconds timeout) {
    makePipe();
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!requested.load()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{wakePipe[0], POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return requested.load();
    }
    return true;
}

void resetStopRequest() {
    makePipe();
    char bytes[64];
    while (::read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
    requested.store(false);
}

int stopDescriptor() {
    makePipe();
    return wakePipe[0];
}

void runEnded() {}

}  // namespace app

#endif
