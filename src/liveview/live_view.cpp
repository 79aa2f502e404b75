#include "liveview/live_view.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "liveview/frame_writer.h"

namespace liveview {
namespace {

using Clock = std::chrono::steady_clock;
using camera::Camera;
using camera::Frame;

// A frame not ready is asked for again this soon: the camera makes them at its own pace.
constexpr auto kRetryNotReady = std::chrono::milliseconds(5);
constexpr auto kRetryFailed = std::chrono::milliseconds(50);
// Fetches failed in a row, or time without a frame, after which the camera's live view is
// taken as ended by the camera.
constexpr int kFailuresToEnd = 3;
constexpr auto kNoFrameToEnd = std::chrono::seconds(10);
// What a call on an unplugged camera fails with.
constexpr HRESULT kDeviceGone = HRESULT_FROM_WIN32(1167 /* ERROR_DEVICE_NOT_CONNECTED */);

struct Service {
    std::mutex mutex;
    std::shared_ptr<FrameWriter> writer;
};

Service& service() {
    static Service instance;
    return instance;
}

std::shared_ptr<FrameWriter> writer() {
    std::lock_guard lock(service().mutex);
    return service().writer;
}

void fetch(Camera& camera, std::uint64_t ticket);

// The next fetch, due then; any fetch queued before it does nothing.
void fetchAt(Camera& camera, Clock::time_point due) {
    const std::uint64_t ticket = ++camera.liveView.ticket;
    if (camera.worker) camera.worker->postAt(due, [c = &camera, ticket] { fetch(*c, ticket); });
}

void fetch(Camera& camera, std::uint64_t ticket) {
    camera::LiveViewState& view = camera.liveView;
    if (!view.on || view.ticket != ticket || !camera.device) return;
    const Frame frame = camera.driver->liveViewFrame(camera);
    const Clock::time_point now = Clock::now();
    const std::int64_t readAt =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    if (frame.kind == Frame::Kind::Failed) {
        if (frame.status.hr == kDeviceGone) {
            end(camera, "unplugged");
            return;
        }
        if (++view.failures >= kFailuresToEnd) {
            end(camera, "camera");
            return;
        }
        fetchAt(camera, now + kRetryFailed);
        return;
    }
    view.failures = 0;
    if (frame.kind == Frame::Kind::NotReady) {
        if (now - view.lastPicture > kNoFrameToEnd) {
            end(camera, "camera");
            return;
        }
        fetchAt(camera, now + kRetryNotReady);
        return;
    }
    const auto size = jpegSize(frame.jpeg).value_or(std::pair{0, 0});
    ++view.seq;
    view.lastPicture = now;
    if (const std::shared_ptr<FrameWriter> running = writer()) {
        running->post(camera.serial,
                      FrameLine{camera.id, view.seq, readAt, size.first, size.second, frame.jpeg, view.path});
    }
    // At most `fps` frames a second: the next is due one interval after this one was, or
    // now when the camera has fallen behind by more than an interval.
    const auto interval = std::chrono::nanoseconds(1'000'000'000 / std::max(1, view.fps));
    view.lastFrame += interval;
    if (view.lastFrame < now - interval) view.lastFrame = now;
    fetchAt(camera, view.lastFrame);
}

}  // namespace

void start() {
    std::lock_guard lock(service().mutex);
    service().writer = std::make_shared<FrameWriter>();
}

void stop() {
    std::shared_ptr<FrameWriter> running;
    {
        std::lock_guard lock(service().mutex);
        running = std::move(service().writer);
    }
    running.reset();  // what is left is written, then the thread ends
}

void begin(Camera& camera, const Request& request) {
    camera::LiveViewState& view = camera.liveView;
    if (view.on) {
        view.fps = request.fps;
        view.path = request.path;
        return;
    }
    if (!writer()) return;
    const wpd::PtpResult started = camera.driver->startLiveView(camera);
    if (!started.succeeded()) {
        events::emitEvent(events::lines::liveViewFailed(
            camera.id, events::lines::failures::liveViewStart(started.hr, started.responseCode())));
        return;
    }
    const Clock::time_point now = Clock::now();
    view.on = true;
    view.fps = request.fps;
    view.path = request.path;
    view.seq = 0;
    ++view.run;
    view.failures = 0;
    view.lastFrame = now;  // the first frame is due now
    view.lastPicture = now;
    // Between the pieces of a long transfer on the camera, the frame that is due.
    camera.betweenPieces = [c = &camera] {
        if (c->liveView.on && Clock::now() >= c->liveView.lastFrame) fetch(*c, c->liveView.ticket);
    };
    fetchAt(camera, now);
}

void end(Camera& camera, std::string_view reason) {
    camera::LiveViewState& view = camera.liveView;
    if (!view.on) return;
    view.on = false;
    ++view.run;
    ++view.ticket;  // a fetch still queued does nothing
    camera.betweenPieces = nullptr;
    if (camera.device && reason != "unplugged") camera.driver->stopLiveView(camera);
    const std::shared_ptr<FrameWriter> running = writer();
    const std::uint64_t dropped = running ? running->retire(camera.serial) : 0;
    events::emitEvent(events::lines::liveViewStopped(camera.id, reason, dropped));
}

}  // namespace liveview
