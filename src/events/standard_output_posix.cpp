// POSIX: write(2) on descriptor 1, until the whole line is out. A descriptor the host made
// non-blocking is waited for; any other failure (a closed pipe: EPIPE, SIGPIPE being ignored)
// loses the line.
#ifndef _WIN32

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "events/standard_output.h"

namespace events {

void writeStandardOutput(std::string_view wholeLine) {
    const char* next = wholeLine.data();
    std::size_t left = wholeLine.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, next, left);
        if (written > 0) {
            next += written;
            left -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            ::poll(&out, 1, -1);
        } else {
            return;
        }
    }
}

}  // namespace events

#endif
