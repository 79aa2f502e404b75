// The captures waiting for their picture, and the thread that ends the waits that end
// without one.
//
// A capture fires the shutter on its camera's worker and then waits here, holding nothing,
// for the picture of its release (camera/releases.h). The camera's worker offers every new
// picture of a release (from its poll): the capture waiting for that release takes it, and
// the worker runs what the capture does with it (download, delete, its lines), since those
// are calls to the camera. A wait that times out, whose camera's session ended, or that the bridge shut down
// is ended on the board's own thread, which calls no camera.
//
// The board's lock is held only for its lists, never while a finisher runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "camera/driver.h"

namespace pictures {

enum class WaitEnd {
    Picture,       // the camera told of a picture
    TimedOut,      // no picture before the deadline
    SessionEnded,  // the camera's session ended first
    ShutDown,      // the bridge is ending
};

struct WaitResult {
    WaitEnd end = WaitEnd::Picture;
    camera::Picture picture;  // for WaitEnd::Picture
};

class CaptureBoard {
public:
    using Clock = std::chrono::steady_clock;
    using Finisher = std::function<void(const WaitResult&)>;
    // Which camera a wait is on: its serial (camera::Camera::serial).
    using CameraKey = std::uint64_t;

    CaptureBoard();
    ~CaptureBoard();  // stop()
    CaptureBoard(const CaptureBoard&) = delete;
    CaptureBoard& operator=(const CaptureBoard&) = delete;

    // A capture waits for the picture of its release on the camera until the deadline;
    // `finish` runs once the wait has ended, however it ended. `folder` is where the capture
    // saves, for the camera's pictures in its way. False, and no wait, once stop() has begun.
    bool wait(CameraKey camera, std::uint64_t release, Clock::time_point deadline, std::string folder, Finisher finish);

    // The picture of a release: when the capture of that release still waits, its finisher
    // with the picture, for the caller to run (on the camera's worker); otherwise nothing. A
    // capture whose deadline has passed takes none (it times out).
    std::function<void()> offer(CameraKey camera, std::uint64_t release, const camera::Picture& picture);

    // Whether a capture waits for the release.
    bool waitsFor(CameraKey camera, std::uint64_t release) const;
    // The folder of the capture that has waited longest on the camera; nothing when none waits.
    std::optional<std::string> folderOfFirstWait(CameraKey camera) const;

    // The camera's session ended: its waiting captures end (SessionEnded).
    void sessionEnded(CameraKey camera);

    // Ends every wait (ShutDown), runs the ends, and ends the thread. Called once more, does
    // nothing. Must not be called from a finisher.
    void stop();

    // How many captures wait now: in all, and on one camera.
    std::size_t waiting() const;
    std::size_t waitingOn(CameraKey camera) const;

private:
    struct Waiter {
        CameraKey camera;
        std::uint64_t release;
        Clock::time_point deadline;
        std::string folder;
        Finisher finish;
    };

    void run();
    // With the lock held: hands the waiter's end to the thread.
    void endLocked(Waiter waiter, WaitResult result);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Waiter> waiters_;  // in the order they began
    std::deque<std::function<void()>> ends_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace pictures
