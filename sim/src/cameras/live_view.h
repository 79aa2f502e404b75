// What the virtual cameras show in live view, and how fast: a test picture of the camera's
// live view size with a bar that crosses it once a second and the frame's number within
// that second, at most `live_view_max_fps` frames a second. The pictures are baseline JPEGs
// made once per size (a cycle of one second's frames) and handed out again, so that several
// cameras streaming at 30 frames a second cost little. Every frame handed out carries, in a
// comment segment after its start, the moment it left the camera (steady clock, in
// nanoseconds: "brindle-frame-ns=<n>"), for benchmarks to time its way to the host.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace sim::detail {

struct LiveViewFormat {
    int width = 640;
    int height = 480;
    int maxFps = 30;
};

class LiveView {
public:
    using Clock = std::chrono::steady_clock;

    bool on() const { return on_; }
    void start(Clock::time_point now);
    void stop() { on_ = false; }
    // The camera shows nothing until then (an exposure, the camera's own restart after it).
    void pauseUntil(Clock::time_point until);

    // The next frame as a JPEG, or nothing when asked sooner than the camera makes one (or
    // while it pauses, or while live view is off).
    std::optional<std::vector<std::uint8_t>> take(const LiveViewFormat& format, Clock::time_point now);

    std::uint64_t framesTaken() const { return taken_; }

private:
    bool on_ = false;
    Clock::time_point next_{};
    std::uint64_t taken_ = 0;
};

// Frame `index` of the cycle for the size (made on first use, then shared).
std::shared_ptr<const std::vector<std::uint8_t>> liveViewPicture(int width, int height, unsigned index);

// The JPEG with the comment segment that says when it left the camera.
std::vector<std::uint8_t> stampedFrame(const std::vector<std::uint8_t>& jpeg, LiveView::Clock::time_point at);

}  // namespace sim::detail
