// The real brindle binary started as a host starts it: standard input and output on pipes,
// every output line kept in order and parsed with a real JSON parser.
//
// The bridge is the native build's binary, or the command BRINDLE_E2E_BRIDGE names (for
// example scripts/wine-bridge.sh, the Windows build under wine). Its lines end in LF, or in
// CR LF when BRINDLE_E2E_BRIDGE is set (BRINDLE_E2E_LINE_END=lf|crlf says otherwise): every
// line is checked for its end and kept without it, so tests read both builds alike.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child_process.h"

namespace testing_support {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// A line as the tests read it: without protocol 2's "serial" and "time" (support/line_stamps.h),
// which `wire` keeps.
struct Line {
    std::string raw;   // without its line feed, serial and time
    Json json;         // of raw; null when the line is not one JSON object
    std::string wire;  // as written, without its line feed
    std::chrono::steady_clock::time_point at;
    bool isObject() const { return json.is_object(); }
    std::string event() const { return isObject() && json.contains("event") ? json.value("event", "") : ""; }
};

// The bridge the end-to-end tests run, and what its lines end with.
std::string bridgeCommand();
bool bridgeWritesCrLf();
// Whether the bridge is the Windows build (BRINDLE_E2E_BRIDGE is set), for the few checks
// that cannot hold there; a test skipped for it says why.
bool bridgeIsWindowsBuild();
// Text the bridge wrote elsewhere (its standard error, captured by a test) as the native
// build writes it: each CR LF as LF when the bridge writes CR LF.
std::string bridgeText(std::string text);

class BridgeProcess {
public:
    // A bridge ending a line otherwise than expected fails the test when this is destroyed.
    explicit BridgeProcess(const std::vector<std::string>& args, const std::string& binary = bridgeCommand(),
                           const std::vector<std::string>& environment = {});
    ~BridgeProcess();
    BridgeProcess(const BridgeProcess&) = delete;
    BridgeProcess& operator=(const BridgeProcess&) = delete;

    // Writes the bytes as they are, or the line and a line feed.
    void write(std::string_view bytes);
    void send(std::string_view line) { write(std::string(line) + "\n"); }
    void closeInput();
    // Closes the read end of the bridge's standard output, as a host that goes away does.
    void closeOutput();
    // A host that stops reading: nothing more is read from the bridge's standard output (after
    // a read under way) until resumeReading(), so the pipe fills up and stays full.
    void pauseReading();
    void resumeReading();
    // Whether the bridge's standard output pipe is full (or all but a page of it): a bridge
    // writing to it now waits. False once the output is closed.
    bool outputPipeFull() const;

    // The next line not yet taken, waiting up to `timeout`.
    std::optional<Line> next(std::chrono::milliseconds timeout = 10s);
    // Takes lines until one satisfies `match`; returns it (nothing on timeout). The lines
    // passed over stay in all().
    std::optional<Line> waitFor(const std::function<bool(const Line&)>& match, std::chrono::milliseconds timeout = 10s);
    std::optional<Line> waitForEvent(const std::string& event, std::chrono::milliseconds timeout = 10s) {
        return waitFor([&](const Line& l) { return l.event() == event; }, timeout);
    }
    // Lines taken with next()/waitFor() after `mark` (an index into all()).
    std::size_t mark() const;

    // Waits for the process to end; its exit status, or nothing on timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout = 20s);
    std::vector<Line> all() const;
    // Every line so far, from `from` on.
    std::vector<Line> since(std::size_t from) const;
    // Everything read so far, as written, with each line's CR LF given as LF.
    std::string rawOutput() const;
    // Lines that did not end as expected.
    std::vector<std::string> lineEndFaults() const;
    int pid() const { return child_.pid(); }

private:
    void readLoop();

    ChildProcess child_;  // its output is read by reader_, under mutex_
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Line> lines_;
    std::size_t taken_ = 0;
    std::string rawOutput_;  // the lines taken from pending_
    std::string pending_;    // bytes after the last line feed
    std::vector<std::string> lineEndFaults_;
    bool crlf_ = false;
    bool eof_ = false;
    bool paused_ = false;
};

}  // namespace testing_support
