#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "events/event_writer.h"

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

}  // namespace
