/*
 * Takes over the bridge's line sink and keeps each output line in three forms: as written, without
 * its stamps, and parsed. The sink appends to the three vectors together under mutex_, so one
 * index names the same line in each, then wakes waiters. Readers drain the output first and return
 * copies. Destruction puts the previous sink back, so nested captures must end in reverse order.
 */
#include "support/line_capture.h"

#include <gtest/gtest.h>

#include "support/line_stamps.h"

namespace testing_support {

LineCapture::LineCapture() {
    previous_ = events::setLineSink([this](std::string_view whole) {
        std::string line(whole);
        EXPECT_TRUE(!line.empty() && line.back() == '\n') << "line without its line feed: " << line;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        EXPECT_EQ(line.find('\n'), std::string::npos) << "raw line feed inside a line: " << line;
        // With exceptions off, bad JSON gives a discarded value, so the check reports it and the
        // line is still stored.
        const nlohmann::json asWritten = nlohmann::json::parse(line, nullptr, false);
        EXPECT_TRUE(!asWritten.is_discarded() && asWritten.is_object()) << "not one JSON object: " << line;
        std::string stripped = withoutStamps(line);
        nlohmann::json parsed = nlohmann::json::parse(stripped, nullptr, false);
        std::lock_guard lock(mutex_);
        wire_.push_back(line);
        raw_.push_back(std::move(stripped));
        // A null stands in for a line that does not parse, which keeps the three vectors the same
        // length.
        lines_.push_back(parsed.is_discarded() ? nlohmann::json() : std::move(parsed));
        changed_.notify_all();
    });
}

LineCapture::~LineCapture() { events::setLineSink(std::move(previous_)); }

std::vector<nlohmann::json> LineCapture::lines() const {
    // Drained before locking, because the sink needs mutex_ to store what is still on its way.
    events::drainOutput();
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> LineCapture::raw() const {
    events::drainOutput();
    std::lock_guard lock(mutex_);
    return raw_;
}

std::vector<std::string> LineCapture::wire() const {
    events::drainOutput();
    std::lock_guard lock(mutex_);
    return wire_;
}

std::vector<nlohmann::json> LineCapture::events(const std::string& event) const {
    std::vector<nlohmann::json> out;
    for (const auto& line : lines()) {
        if (line.is_object() && line.value("event", "") == event) out.push_back(line);
    }
    return out;
}

bool LineCapture::waitFor(const std::function<bool(const nlohmann::json&)>& match, std::size_t count,
                          std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Counts from the first stored line on each wake, so earlier matches count: with one already
    // there, a count of 2 needs one more. The predicate runs under mutex_, so it must not call
    // lines() or another locking method here.
    return changed_.wait_for(lock, timeout, [&] {
        std::size_t seen = 0;
        for (const auto& line : lines_) seen += match(line) ? 1 : 0;
        return seen >= count;
    });
}

bool LineCapture::waitForEvent(const std::string& event, std::size_t count, std::chrono::milliseconds timeout) const {
    return waitFor([&](const nlohmann::json& l) { return l.is_object() && l.value("event", "") == event; }, count,
                   timeout);
}

void LineCapture::clear() {
    // Lines already under way are stored first and then cleared, so they do not turn up
    // afterwards.
    events::drainOutput();
    std::lock_guard lock(mutex_);
    raw_.clear();
    wire_.clear();
    lines_.clear();
}

}  // namespace testing_support
