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

// While the host reads nothing, a camera's frames give way to the newest: once it reads again
// the newest frame comes, seq rising, and the frames written and those the end of the stream
// counts as dropped add up to every frame posted; none of the camera's comes after its end.
TEST(FrameWriter, ASlowHostGetsTheNewestFrameAndEveryOtherIsCounted) {
    constexpr std::uint64_t kFrames = 20;
    std::mutex mutex;
    std::condition_variable changed;
    bool reading = false;
    std::vector<nlohmann::json> taken;
    events::setOutputOptions({2, {}});
    const events::LineSink previous = events::setLineSink([&](std::string_view line) {
        std::unique_lock lock(mutex);
        taken.push_back(nlohmann::json::parse(line));
        changed.notify_all();
        changed.wait(lock, [&] { return reading; });
    });
    events::emitEvent(R"("event":"held")");
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !taken.empty(); });  // the host holds it and reads no more
    }

    std::uint64_t dropped = 0;
    {
        liveview::FrameWriter writer;
        for (std::uint64_t seq = 1; seq <= kFrames; ++seq) {
            writer.post(1, liveview::FrameLine{"cam", seq, 0, 1, 1, {0xFF, 0xD8}, ""});
        }
        {
            std::unique_lock lock(mutex);
            reading = true;
            changed.notify_all();
            changed.wait(lock, [&] { return taken.back().value("seq", 0u) == kFrames; });
        }
        dropped = writer.retire(1);
        events::emitEvent(R"("event":"ended")");
    }
    events::drainOutput();
    events::setLineSink(previous);
    events::setOutputOptions({});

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

}  // namespace
