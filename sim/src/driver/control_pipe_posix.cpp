// The control pipe's reader: poll() on the pipe and on a wake-up pipe of its own, so that
// stop() ends it whether or not a writer ever comes.
//
// A named pipe with no reader makes its writers fail (SIGPIPE, EPIPE), so the reader never
// leaves it without one: when the last writer goes, the pipe is opened anew before the old
// end is closed. (Reopened, a pipe waits quietly for its next writer instead of reporting the
// old one's hang-up for ever.) A writer that came in between keeps the pipe, and what it
// wrote, through the change; since the new end hears of no hang-up from such a writer, a
// line it left unfinished is looked after by trying to read now and then until it ends.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "driver/error_text.h"
#include "driver/control_lines.h"
#include "sim/world_control.h"

namespace sim {

namespace {

int openForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

// How often a read is tried while part of a line waits for its writer.
constexpr int kPartialLineCheckMs = 100;

}  // namespace

struct ControlPipe::State {
    State(const std::string& p, WorldDriver& d) : path(p), driver(&d), lines(p, d) {}

    std::string path;
    WorldDriver* driver = nullptr;
    int fd = -1;
    bool fifo = false;
    int wake[2] = {-1, -1};
    std::thread thread;
    detail::ControlLines lines;

    void run();

    ~State() {
        if (fd >= 0) ::close(fd);
        for (int end : wake)
            if (end >= 0) ::close(end);
    }
};

std::unique_ptr<ControlPipe> ControlPipe::open(const std::string& path, WorldDriver& driver, std::string& error) {
    auto state = std::make_unique<State>(path, driver);
    state->fd = openForReading(path);
    if (state->fd < 0) {
        error = path + ": cannot open it: " + detail::errorText(errno);
        return nullptr;
    }
    struct stat info {};
    if (fstat(state->fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        error = path + ": cannot read it: " + detail::errorText(S_ISDIR(info.st_mode) ? EISDIR : errno);
        return nullptr;
    }
    state->fifo = S_ISFIFO(info.st_mode);
    if (pipe2(state->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = path + ": " + detail::errorText(errno);
        return nullptr;
    }
    return std::unique_ptr<ControlPipe>(new ControlPipe(std::move(state)));
}

ControlPipe::ControlPipe(std::unique_ptr<State> state) : state_(std::move(state)) {}

ControlPipe::~ControlPipe() { stop(); }

void ControlPipe::start() {
    if (state_->thread.joinable()) return;
    state_->thread = std::thread([state = state_.get()] { state->run(); });
}

void ControlPipe::stop() {
    if (!state_->thread.joinable()) return;
    const char byte = 0;
    while (::write(state_->wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    state_->thread.join();
}

void ControlPipe::State::run() {
    char buffer[4096];
    bool readable = false;  // read on until the pipe says it has nothing now
    while (fd >= 0) {
        if (!readable) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            const int ready = ::poll(fds, 2, fifo && lines.partial() ? kPartialLineCheckMs : -1);
            if (ready < 0) {
                if (errno == EINTR) continue;
                driver->report()(path + ": " + detail::errorText(errno));
                return;
            }
            if (fds[1].revents != 0) return;
            if (ready > 0 && fds[0].revents == 0) continue;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        readable = n > 0;
        if (n > 0) {
            lines.add(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            driver->report()(path + ": cannot read it: " + detail::errorText(errno));
            return;
        }
        // The writers closed their ends (or the file ended): what is left is the last line.
        lines.end();
        const int old = fd;
        fd = -1;
        if (fifo) {
            fd = openForReading(path);
            if (fd < 0) driver->report()(path + ": cannot open it again: " + detail::errorText(errno));
        }
        ::close(old);
    }
}

}  // namespace sim
