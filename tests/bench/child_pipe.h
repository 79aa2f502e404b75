// A child process (support/child_process.h) read line by line with plain blocking reads,
// for the benchmarks that time the bridge the way a host drives it.
#pragma once

#include <poll.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"

namespace bench {

using Clock = std::chrono::steady_clock;

class ChildPipe {
public:
    using Exit = testing_support::ChildProcess::Exit;

    // args[0] is the program's path.
    explicit ChildPipe(std::vector<std::string> args) : child_(std::move(args)) {}

    int pid() const { return child_.pid(); }

    void writeLine(std::string_view line) {
        std::string bytes(line);
        bytes += '\n';
        if (!child_.write(bytes)) throw std::runtime_error("write to child");
    }

    void closeInput() { child_.closeInput(); }

    // The next line without its line feed; nothing at end of output or after `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            if (const std::size_t nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() < 0) return std::nullopt;
            pollfd p{child_.output(), POLLIN, 0};
            const int ready = poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return std::nullopt;
            char chunk[65536];
            const ssize_t n = read(child_.output(), chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                eof_ = true;
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Takes lines until one contains `text`; returns it.
    std::optional<std::string> readUntil(std::string_view text,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            auto line = readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
            if (!line) return std::nullopt;
            if (line->find(text) != std::string::npos) return line;
        }
        return std::nullopt;
    }

    // Reads and drops output for `duration`, so the child never blocks on a full pipe.
    void drainFor(Clock::duration duration) {
        const auto until = Clock::now() + duration;
        while (Clock::now() < until && !eof_) {
            readLine(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()) +
                     std::chrono::milliseconds(1));
        }
    }

    // Drains the output to its end and reaps the child.
    Exit wait() {
        while (readLine(std::chrono::seconds(30))) {
        }
        return child_.wait();
    }

private:
    testing_support::ChildProcess child_;
    bool eof_ = false;
    std::string buffer_;
};

// The JSON value of `key` in an event line exactly as written (a string keeps its quotes
// and escapes), so it can be pasted into a command line.
inline std::string rawMember(std::string_view line, std::string_view key) {
    std::string search = "\"";
    search += key;
    search += "\":";
    const std::size_t at = line.find(search);
    if (at == std::string_view::npos) return {};
    std::size_t end = at + search.size();
    if (end < line.size() && line[end] == '"') {
        for (++end; end < line.size() && line[end] != '"'; ++end)
            if (line[end] == '\\') ++end;
        ++end;
    } else {
        while (end < line.size() && line[end] != ',' && line[end] != '}') ++end;
    }
    return std::string(line.substr(at + search.size(), end - at - search.size()));
}

struct Summary {
    std::size_t count = 0;
    double median = 0, p99 = 0, mean = 0, min = 0, max = 0;  // microseconds
};

inline Summary summarize(std::vector<double> micros) {
    Summary s;
    s.count = micros.size();
    if (micros.empty()) return s;
    std::sort(micros.begin(), micros.end());
    auto rank = [&](double q) {
        const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(micros.size()))) - 1;
        return micros[std::min(i, micros.size() - 1)];
    };
    s.median =
        micros.size() % 2 ? micros[micros.size() / 2] : (micros[micros.size() / 2 - 1] + micros[micros.size() / 2]) / 2;
    s.p99 = rank(0.99);
    s.min = micros.front();
    s.max = micros.back();
    double sum = 0;
    for (double m : micros) sum += m;
    s.mean = sum / static_cast<double>(micros.size());
    return s;
}

// The bridge to measure: BRINDLE_BENCH_BINARY names another build (an earlier one, say); by
// default the one built beside the benchmark.
inline std::string bridgeBinary() {
    const char* other = std::getenv("BRINDLE_BENCH_BINARY");
    return other != nullptr && *other != '\0' ? other : BRINDLE_BINARY;
}

// CPU time (user + system) of a process so far, in seconds, from its CPU-time clock.
inline std::optional<double> cpuSeconds(int pid) {
    clockid_t clock;
    timespec ts;
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return std::nullopt;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

inline double seconds(const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

}  // namespace bench
