/*
 * Runs the bridge as a child process and turns its output into parsed lines with arrival times. A
 * reader thread, started by the constructor, splits the pipe's bytes at newlines and appends to a
 * list. Tests take lines from it in order with next and waitFor, or copy them without taking them.
 * One mutex guards what both threads share, and the condition variable announces new lines, the
 * end of the output and the end of a pause. wait joins the reader once the child has exited, so no
 * caller may hold the mutex then.
 */
#include "support/bridge_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/line_stamps.h"

#include <cerrno>
#include <cstdlib>

namespace testing_support {
namespace {

// A variable that is not set reads the same as an empty one.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::string bridgeCommand() {
    const std::string bridge = environment("BRINDLE_E2E_BRIDGE");
    return bridge.empty() ? BRINDLE_BINARY : bridge;
}

bool bridgeIsWindowsBuild() { return !environment("BRINDLE_E2E_BRIDGE").empty(); }

// An explicit crlf or lf wins. Any other value, or none, falls back to the kind of build.
bool bridgeWritesCrLf() {
    const std::string lineEnd = environment("BRINDLE_E2E_LINE_END");
    if (lineEnd == "crlf") return true;
    if (lineEnd == "lf") return false;
    return bridgeIsWindowsBuild();
}

std::string bridgeText(std::string text) {
    if (!bridgeWritesCrLf()) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops a CR only when an LF follows, so a lone CR inside a line is kept: "a\r\nb\rc"
        // becomes "a\nb\rc".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

namespace {

std::vector<std::string> commandLine(const std::string& binary, const std::vector<std::string>& args) {
    std::vector<std::string> out{binary};
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

}  // namespace

BridgeProcess::BridgeProcess(const std::vector<std::string>& args, const std::string& binary,
                             const std::vector<std::string>& environment)
    : child_(commandLine(binary, args), environment), crlf_(bridgeWritesCrLf()) {
    // Started in the body, when all members are constructed, because the loop uses them at once.
    reader_ = std::thread([this] { readLoop(); });
}

BridgeProcess::~BridgeProcess() {
    // A child blocked on a full pipe could not exit, so reading must go on before the wait.
    // Closing the input then asks the child to end, and it is killed only if it has not done so in
    // five seconds.
    resumeReading();
    closeInput();
    if (!wait(5s)) {
        kill(child_.pid(), SIGKILL);
        wait(5s);
    }
    if (reader_.joinable()) reader_.join();
    std::lock_guard lock(mutex_);
    child_.closeOutput();
    // Wrong line ends fail the test even if it never asked for them.
    for (const std::string& line : lineEndFaults_)
        ADD_FAILURE() << "a line that does not end in " << (crlf_ ? "CR LF" : "LF alone") << ": " << line;
}

void BridgeProcess::write(std::string_view bytes) { child_.write(bytes); }

void BridgeProcess::closeInput() { child_.closeInput(); }

void BridgeProcess::closeOutput() {
    // The reader thread reads the pipe under the lock, so it is closed between two reads
    // and the reader stops.
    std::lock_guard lock(mutex_);
    child_.closeOutput();
    // Set here because the reader leaves its loop without setting it when it finds the pipe
    // closed; a waiting next would otherwise sit out its timeout.
    eof_ = true;
    changed_.notify_all();
}

// A reader already past its wait may still do one more read before it stops.
void BridgeProcess::pauseReading() {
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void BridgeProcess::resumeReading() {
    std::lock_guard lock(mutex_);
    paused_ = false;
    changed_.notify_all();
}

bool BridgeProcess::outputPipeFull() const {
    std::lock_guard lock(mutex_);
    const int fd = child_.output();
    if (fd < 0) return false;
    int unread = 0;
    if (ioctl(fd, FIONREAD, &unread) != 0) return false;
#ifdef F_GETPIPE_SZ
    const int capacity = fcntl(fd, F_GETPIPE_SZ);
#else
    const int capacity = 16384;  // the smallest a pipe's buffer is on the other systems
#endif
    // Counts as full when at most 4096 bytes are free: with a capacity of 65536, from 61440 unread
    // bytes on. This tells something only while reading is paused, since the reader otherwise
    // empties the pipe.
    return capacity > 0 && unread >= capacity - 4096;
}

void BridgeProcess::readLoop() {
    char buffer[65536];
    for (;;) {
        int fd;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !paused_ || child_.output() < 0; });
            fd = child_.output();
        }
        if (fd < 0) break;
        pollfd p{fd, POLLIN, 0};
        // Waits without the lock, so other threads can pause or close meanwhile, and for at most
        // 50 ms, so the loop soon notices that they did.
        const int ready = poll(&p, 1, 50);
        if (ready == 0) continue;
        if (ready < 0 && errno == EINTR) continue;
        std::unique_lock lock(mutex_);
        // The pipe may have been closed during the poll, so the descriptor fetched before it
        // cannot be relied on.
        if (child_.output() < 0) break;
        const ssize_t n = read(child_.output(), buffer, sizeof buffer);
        if (n <= 0) {
            eof_ = true;
            changed_.notify_all();
            break;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        // Takes out complete lines only. From "a\nb\nc" it makes the lines a and b, and c stays in
        // pending_ until its newline arrives.
        for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
            Line line;
            line.wire = pending_.substr(start, nl - start);
            const bool endsInCr = line.wire.ends_with('\r');
            // A fault is a CR where LF alone is expected, or a missing CR where CR LF is. Only an
            // expected CR is removed, so an unexpected one stays visible in the line.
            if (endsInCr != crlf_) lineEndFaults_.push_back(line.wire);
            if (crlf_ && endsInCr) line.wire.pop_back();
            rawOutput_ += line.wire;
            rawOutput_ += '\n';
            line.raw = withoutStamps(line.wire);
            line.at = std::chrono::steady_clock::now();
            line.json = Json::parse(line.raw, nullptr, /*allow_exceptions=*/false);
            // Text that is not JSON becomes a null value, so tests can inspect any line without an
            // exception.
            if (line.json.is_discarded()) line.json = nullptr;
            lines_.push_back(std::move(line));
        }
        pending_.erase(0, start);
        changed_.notify_all();
    }
}

std::optional<Line> BridgeProcess::next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Lines already read are still handed out after the end of the output; nothing is returned
    // only once they are used up or the time is over.
    if (!changed_.wait_for(lock, timeout, [&] { return taken_ < lines_.size() || eof_; })) return std::nullopt;
    if (taken_ >= lines_.size()) return std::nullopt;
    return lines_[taken_++];
}

// Lines that do not match are taken as well, so a later next will not return them, though all and
// since still do. The timeout covers the whole search, not each line.
std::optional<Line> BridgeProcess::waitFor(const std::function<bool(const Line&)>& match,
                                           std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        std::optional<Line> line = next(left);
        if (!line) return std::nullopt;
        if (match(*line)) return line;
    }
}

// Gives the position of the first line not yet taken, for use with since later on.
std::size_t BridgeProcess::mark() const {
    std::lock_guard lock(mutex_);
    return taken_;
}

std::optional<int> BridgeProcess::wait(std::chrono::milliseconds timeout) {
    const std::optional<ChildProcess::Exit> exit = child_.wait(timeout);
    if (!exit) return std::nullopt;
    resumeReading();  // the reader ends at the end of the output, which it must read to
    if (reader_.joinable()) reader_.join();
    return exit->status;
}

std::vector<Line> BridgeProcess::all() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<Line> BridgeProcess::since(std::size_t from) const {
    std::lock_guard lock(mutex_);
    if (from >= lines_.size()) return {};
    return std::vector<Line>(lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.end());
}

std::string BridgeProcess::rawOutput() const {
    std::lock_guard lock(mutex_);
    // Adds the unfinished last line, which would otherwise be missing when the child ends without
    // a newline.
    return rawOutput_ + pending_;
}

std::vector<std::string> BridgeProcess::lineEndFaults() const {
    std::lock_guard lock(mutex_);
    return lineEndFaults_;
}

}  // namespace testing_support
