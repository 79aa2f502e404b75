#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "events/camera_serials.h"
#include "events/event_writer.h"
#include "events/output_options.h"
#include "events/request_scope.h"

namespace {

// Points file descriptor 1 at a temporary file for the lifetime of the object, so the real
// stdout path of emitEvent is what gets tested.
class StdoutToFile {
public:
    StdoutToFile() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        file_ = std::tmpfile();
        dup2(fileno(file_), STDOUT_FILENO);
    }
    ~StdoutToFile() {
        restore();
        std::fclose(file_);
    }
    // Restores stdout and returns everything written meanwhile.
    std::string take() {
        restore();
        std::string text;
        std::rewind(file_);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
        return text;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(EmitEvent, WritesBracedLineToStdout) {
    StdoutToFile capture;
    events::emitEvent(R"("event":"session_opened","camera_id":"cam")");
    events::emitEvent("");
    EXPECT_EQ(capture.take(), "{\"event\":\"session_opened\",\"camera_id\":\"cam\"}\n{}\n");
}

// Threads writing long lines at once: every line arrives whole, and each thread's lines keep
// their order. Long bodies make a torn line likely if the lock did not cover the whole
// write and flush.
TEST(EmitEvent, LinesFromManyThreadsStayWhole) {
    constexpr int kThreads = 4;
    constexpr int kLinesPerThread = 200;
    const auto bodyOf = [](int thread, int n) {
        return "\"t\":" + std::to_string(thread) + ",\"n\":" + std::to_string(n) + ",\"pad\":\"" +
               std::string(2000 + n, static_cast<char>('a' + thread)) + "\"";
    };

    StdoutToFile capture;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int n = 0; n < kLinesPerThread; ++n) events::emitEvent(bodyOf(t, n));
            });
    }
    const std::vector<std::string> lines = splitLines(capture.take());

    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLinesPerThread));
    std::map<int, int> next;  // thread -> next expected line number
    for (const std::string& line : lines) {
        const int t = line[5] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << line.substr(0, 40);
        std::string expected = bodyOf(t, next[t]);
        expected.insert(expected.begin(), '{');
        expected.push_back('}');
        EXPECT_EQ(line, expected) << "thread " << t << " line " << next[t];
        ++next[t];
    }
}

TEST(EmitEvent, SinkReceivesWholeLinesUntilRemoved) {
    std::vector<std::string> seen;
    const events::LineSink previous = events::setLineSink([&](std::string_view line) { seen.emplace_back(line); });
    EXPECT_FALSE(previous);
    events::emitEvent(R"("a":1)");
    events::emitEvent(R"("b":2)");
    const events::LineSink removed = events::setLineSink(nullptr);
    EXPECT_TRUE(removed);
    EXPECT_EQ(seen, (std::vector<std::string>{"{\"a\":1}\n", "{\"b\":2}\n"}));

    StdoutToFile capture;
    events::emitEvent(R"("c":3)");
    EXPECT_EQ(capture.take(), "{\"c\":3}\n");
    EXPECT_EQ(seen.size(), 2u);
}

// Protocol 2 as the writer sees it, with a sink that keeps the lines.
class Protocol2Lines : public ::testing::Test {
protected:
    void SetUp() override {
        events::setOutputOptions({2, {}});
        previous_ = events::setLineSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    void TearDown() override {
        events::setLineSink(previous_);
        events::setOutputOptions({});
    }
    std::vector<std::string> lines() {
        events::drainOutput();
        return lines_;
    }

private:
    events::LineSink previous_;
    std::vector<std::string> lines_;
};

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Each line gets the time it was made and, when it names a camera whose serial is known, the
// serial, both before the request's id; a line with a serial of its own keeps only that one.
// A camera that came back under the id of one still leaving keeps its serial when the other's
// is forgotten.
TEST_F(Protocol2Lines, EachLineCarriesItsTimeAndItsCamerasSerialBeforeTheId) {
    const std::string id = R"(\\?\usb#vid_04a9&pid_32d2#ca01#{6ac27878})";
    const std::string named = R"("camera_id":"\\\\?\\usb#vid_04a9&pid_32d2#ca01#{6ac27878}")";  // as JSON
    events::rememberSerial(id, "CA01", 1);
    const std::int64_t before = nowMs();
    {
        events::RequestScope scope(std::string(R"("7")"));
        events::emitEvent(R"("event":"session_opened",)" + named);
        events::emitEvent(R"("event":"command_done","command":"connect")");
    }
    events::emitEvent(R"("event":"session_opened","camera_id":"unknown")");
    events::emitEvent(R"("event":"camera_info",)" + named + R"(,"serial":"CA01","firmware":"1")");
    events::rememberSerial(id, "CA01", 2);  // came back
    events::forgetSerial(id, 1);            // the one that left
    events::emitEvent(R"("event":"camera_detached",)" + named);
    events::forgetSerial(id, 2);
    events::emitEvent(R"("event":"camera_detached",)" + named);
    const std::int64_t after = nowMs();

    // Each line: what comes before its time, and after it.
    const std::pair<std::string, std::string> expected[] = {
        {R"({"event":"session_opened",)" + named + R"(,"serial":"CA01")", R"(,"id":"7"})"},
        {R"({"event":"command_done","command":"connect")", R"(,"id":"7"})"},
        {R"({"event":"session_opened","camera_id":"unknown")", "}"},
        {R"({"event":"camera_info",)" + named + R"(,"serial":"CA01","firmware":"1")", "}"},
        {R"({"event":"camera_detached",)" + named + R"(,"serial":"CA01")", "}"},
        {R"({"event":"camera_detached",)" + named, "}"},
    };
    const std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), std::size(expected));
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::string head = expected[i].first + R"(,"time":)";
        const std::string tail = expected[i].second + "\n";
        const std::string& line = written[i];
        ASSERT_TRUE(line.starts_with(head) && line.ends_with(tail) && line.size() > head.size() + tail.size()) << line;
        const std::string time = line.substr(head.size(), line.size() - head.size() - tail.size());
        ASSERT_EQ(time.find_first_not_of("0123456789"), std::string::npos) << line;
        EXPECT_GE(std::stoll(time), before) << line;
        EXPECT_LE(std::stoll(time), after) << line;
    }
}

// --maker-lines off: the makers' own lines are left out; protocol 2's own lines, and a
// message of level error (the codes of a failed session step), are written.
TEST_F(Protocol2Lines, TheMakersLinesAreLeftOutOnRequest) {
    struct Case {
        const char* body;
        bool written;
    };
    const Case cases[] = {
        {R"("event":"canon_event_data","camera_id":"c","data_hex":"0800000000000000","size":8)", false},
        {R"("event":"sony_prop_data","camera_id":"c","data_hex":"00","size":1)", false},
        {R"("event":"wpd_event","camera_id":"c","event_id":"{X}","item_id":"")", false},
        {R"("event":"object_added","camera_id":"c","item_id":"o5")", false},
        {R"("event":"message","camera_id":"c","text":"Canon remote shutter released","level":"info")", false},
        {R"("event":"message","camera_id":"c","text":"SetRemoteMode(1) WPD=0x00000000 PTP=0x00002002","level":"error")",
         true},
        {R"("event":"shutter_released","camera_id":"c")", true},
        {R"("event":"picture_added","camera_id":"c","item_id":"o5","name":"object_added","size":1)", true},
        {R"("event":"error","camera_id":"c","message":"WPD session or event subscription failed","hresult":"0x80004005","recoverable":false)",
         true},
    };
    for (const bool makerLines : {true, false}) {
        events::setOutputOptions({2, {}, makerLines});
        for (const Case& c : cases) events::emitEvent(c.body);
    }
    const std::vector<std::string> written = lines();
    std::size_t at = 0;
    for (const bool makerLines : {true, false}) {
        for (const Case& c : cases) {
            if (!makerLines && !c.written) continue;
            ASSERT_LT(at, written.size());
            EXPECT_EQ(written[at].rfind(std::string("{") + c.body + R"(,"time":)", 0), 0u)
                << "maker lines " << makerLines << ": " << written[at];
            ++at;
        }
    }
    EXPECT_EQ(at, written.size());
}

}  // namespace
