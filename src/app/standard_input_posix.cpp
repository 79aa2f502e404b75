/*
 * Refills the stream buffer by polling the input and the stop descriptor together without a
 * timeout, so a stop request ends the input even while the host stays silent.
 */
#ifndef _WIN32

#include "app/standard_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "app/stop_request.h"

namespace app {

StandardInput::int_type StandardInput::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
        if (stopRequested()) return traits_type::eof();
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopDescriptor(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return traits_type::eof();
        }
        // Stop is checked before the input: bytes still waiting then are left unread.
        if (fds[1].revents != 0) return traits_type::eof();
        if (fds[0].revents == 0) continue;
        const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
        if (n > 0) {
            setg(buffer_, buffer_, buffer_ + n);
            return traits_type::to_int_type(*gptr());
        }
        // Zero bytes, the end of input, falls through to eof.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return traits_type::eof();
    }
}

}  // namespace app

#endif
