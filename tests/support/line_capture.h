// Captures the event lines the program writes in-process, parsed with a real JSON parser,
// for as long as the capture lives.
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
    std::vector<nlohmann::json> lines_;
    events::LineSink previous_;
};

}  // namespace testing_support
