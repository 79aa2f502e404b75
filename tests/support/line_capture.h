// Captures the event lines the program writes in-process, parsed with a real JSON parser,
// for as long as the capture lives. Lines come without protocol 2's "serial" and "time"
// (support/line_stamps.h); wire() gives them as written. What reads the lines first waits
// until every line emitted before has been written (events::drainOutput).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "events/event_writer.h"

namespace testing_support {

class LineCapture {
public:
    LineCapture();
    ~LineCapture();
    LineCapture(const LineCapture&) = delete;
    LineCapture& operator=(const LineCapture&) = delete;

    // Every line so far, parsed (a line that is not one JSON object fails the test).
    std::vector<nlohmann::json> lines() const;
    std::vector<std::string> raw() const;
    // Every line so far as written, its serial and time included.
    std::vector<std::string> wire() const;
    // The parsed lines whose "event" member is `event`.
    std::vector<nlohmann::json> events(const std::string& event) const;
    // Waits until `count` lines matching `match` have been written.
    bool waitFor(const std::function<bool(const nlohmann::json&)>& match, std::size_t count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool waitForEvent(const std::string& event, std::size_t count = 1,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void clear();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> raw_;
    std::vector<std::string> wire_;
    std::vector<nlohmann::json> lines_;
    events::LineSink previous_;
};

}  // namespace testing_support
