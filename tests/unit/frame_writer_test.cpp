// The frame writer and the output together, as a host that reads slowly meets them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "events/event_writer.h"
#include "events/output_options.h"
#include "liveview/frame_writer.h"

namespace {

constexpr std::uint64_t kFrames = 20;

// A protocol 2 host that takes one line ("held") and then reads nothing until read().
class HeldHost {
public:
    HeldHost() {
        events::setOutputOptions({2, {}});
        previous_ = events::setLineSink([this](std::string_view line) {
            std::unique_lock lock(mutex_);
            taken_.push_back(nlohmann::json::parse(line));
            changed_.notify_all();
            changed_.wait(lock, [&] { return reading_; });
        });
        events::emitEvent(R"("event":"held")");
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !taken_.empty(); });
    }
    ~HeldHost() {
        read();
        events::drainOutput();
        events::setLineSink(previous_);
        events::setOutputOptions({});
    }
    HeldHost(const HeldHost&) = delete;
    HeldHost& operator=(const HeldHost&) = delete;

    void read() {
        std::lock_guard lock(mutex_);
        reading_ = true;
        changed_.notify_all();
    }
    // Waits until the host has read a frame of this seq.
    void waitForFrame(std::uint64_t seq) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return taken_.back().value("seq", std::uint64_t{0}) == seq; });
    }
    // Every line the host read, once every line emitted before has been written.
    std::vector<nlohmann::json> taken() {
        events::drainOutput();
        std::lock_guard lock(mutex_);
        return taken_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reading_ = false;
    std::vector<nlohmann::json> taken_;
    events::LineSink previous_;
};

void postFrames(liveview::FrameWriter& writer) {
    for (std::uint64_t seq = 1; seq <= kFrames; ++seq) {
        writer.post(1, liveview::FrameLine{"cam", seq, 0, 1, 1, {0xFF, 0xD8}, ""});
    }
}

// While the host reads nothing, a camera's frames give way to the newest: once it reads again
// the newest frame comes, seq rising, and the frames written and those the end of the stream
// counts as dropped add up to every frame posted; none of the camera's comes after its end.
TEST(FrameWriter, ASlowHostGetsTheNewestFrameAndEveryOtherIsCounted) {
    HeldHost host;
    std::uint64_t dropped = 0;
    {
        liveview::FrameWriter writer;
        postFrames(writer);
        host.read();
        host.waitForFrame(kFrames);
        dropped = writer.retire(1);
        events::emitEvent(R"("event":"ended")");
    }
    const std::vector<nlohmann::json> taken = host.taken();
    ASSERT_GE(taken.size(), 3u);
    EXPECT_EQ(taken.back().value("event", ""), "ended");
    std::uint64_t last = 0;
    for (std::size_t i = 1; i + 1 < taken.size(); ++i) {
        EXPECT_EQ(taken[i].value("event", ""), "live_view_frame");
        EXPECT_GT(taken[i].value("seq", 0u), last);
        last = taken[i].value("seq", 0u);
    }
    EXPECT_EQ(last, kFrames);
    EXPECT_EQ(taken.size() - 2 + dropped, kFrames);
}

// A stream that ends while the host still reads nothing: its frame waiting (in the frame
// writer or in the output) is dropped and counted, and the line after the end comes with no
// frame before it.
TEST(FrameWriter, AStreamThatEndsWhileTheHostWaitsLeavesNoFrameBehind) {
    HeldHost host;
    std::uint64_t dropped = 0;
    {
        liveview::FrameWriter writer;
        postFrames(writer);
        dropped = writer.retire(1);
        events::emitEvent(R"("event":"ended")");
    }
    host.read();
    const std::vector<nlohmann::json> taken = host.taken();
    ASSERT_EQ(taken.size(), 2u) << taken.back().dump().substr(0, 200);
    EXPECT_EQ(taken[1].value("event", ""), "ended");
    EXPECT_EQ(dropped, kFrames);
}

}  // namespace
