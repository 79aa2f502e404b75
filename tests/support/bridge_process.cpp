#include "support/bridge_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testing_support {
namespace {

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
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

BridgeProcess::BridgeProcess(const std::vector<std::string>& args, const std::string& binary,
                             const std::vector<std::string>& environment)
    : crlf_(bridgeWritesCrLf()) {
    std::signal(SIGPIPE, SIG_IGN);
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

    std::vector<std::string> argvStore{binary};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        std::signal(SIGPIPE, SIG_DFL);  // ignored signals survive exec: the bridge must ignore it itself
        for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    reader_ = std::thread([this] { readLoop(); });
}

BridgeProcess::~BridgeProcess() {
    closeInput();
    if (!wait(5s)) {
        kill(pid_, SIGKILL);
        wait(5s);
    }
    if (reader_.joinable()) reader_.join();
    std::lock_guard lock(mutex_);
    if (out_ >= 0) close(out_);
    for (const std::string& line : lineEndFaults_)
        ADD_FAILURE() << "a line that does not end in " << (crlf_ ? "CR LF" : "LF alone") << ": " << line;
}

void BridgeProcess::write(std::string_view bytes) {
    while (!bytes.empty() && in_ >= 0) {
        const ssize_t n = ::write(in_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void BridgeProcess::closeInput() {
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
}

void BridgeProcess::closeOutput() {
    // The reader thread owns the descriptor while it reads; shutting the pipe down from here
    // is not possible for a pipe, so the reader is told to stop and close it.
    std::lock_guard lock(mutex_);
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
    eof_ = true;
    changed_.notify_all();
}

void BridgeProcess::readLoop() {
    char buffer[65536];
    for (;;) {
        int fd;
        {
            std::lock_guard lock(mutex_);
            fd = out_;
        }
        if (fd < 0) break;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, 50);
        if (ready == 0) continue;
        if (ready < 0 && errno == EINTR) continue;
        std::unique_lock lock(mutex_);
        if (out_ < 0) break;
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            eof_ = true;
            changed_.notify_all();
            break;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
            Line line;
            line.raw = pending_.substr(start, nl - start);
            const bool endsInCr = line.raw.ends_with('\r');
            if (endsInCr != crlf_) lineEndFaults_.push_back(line.raw);
            if (crlf_ && endsInCr) line.raw.pop_back();
            rawOutput_ += line.raw;
            rawOutput_ += '\n';
            line.at = std::chrono::steady_clock::now();
            line.json = Json::parse(line.raw, nullptr, /*allow_exceptions=*/false);
            if (line.json.is_discarded()) line.json = nullptr;
            lines_.push_back(std::move(line));
        }
        pending_.erase(0, start);
        changed_.notify_all();
    }
}

std::optional<Line> BridgeProcess::next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return taken_ < lines_.size() || eof_; })) return std::nullopt;
    if (taken_ >= lines_.size()) return std::nullopt;
    return lines_[taken_++];
}

std::optional<Line> BridgeProcess::waitFor(const std::function<bool(const Line&)>& match,
                                           std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        std::optional<Line> line = next(left);
        if (!line) return std::nullopt;
        if (match(*line)) return line;
    }
}

std::size_t BridgeProcess::mark() const {
    std::lock_guard lock(mutex_);
    return taken_;
}

std::optional<int> BridgeProcess::wait(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            if (reader_.joinable()) reader_.join();
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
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
    return rawOutput_ + pending_;
}

std::vector<std::string> BridgeProcess::lineEndFaults() const {
    std::lock_guard lock(mutex_);
    return lineEndFaults_;
}

}  // namespace testing_support
