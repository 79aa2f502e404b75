// The captures waiting for their picture, and the thread that finishes them.
//
// A capture fires the shutter and then waits, without holding the camera list's lock, for
// the first picture its camera tells of. The monitor offers every new picture here (with the
// camera list's lock held): the first capture waiting on that camera takes it. What a capture
// does with its picture (download, delete, its lines) runs later on the board's own thread,
// as does the end of a wait that timed out, whose camera's session ended, or that the bridge
// shut down. Tethered downloads queue on the same thread.
//
// The board's own lock is held only for its lists, never while a finisher runs, so finishers
// may take the camera list's lock.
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

    CaptureBoard();
    ~CaptureBoard();  // stop()
    CaptureBoard(const CaptureBoard&) = delete;
    CaptureBoard& operator=(const CaptureBoard&) = delete;

    // A capture waits for the camera's next picture until the deadline; `finish` runs on the
    // board's thread once the wait has ended, however it ended. False, and no wait, once
    // stop() has begun.
    bool wait(const std::string& cameraId, Clock::time_point deadline, Finisher finish);

    // A new picture of the camera: true when a waiting capture took it. A capture whose
    // deadline has passed takes none (it times out).
    bool offer(const std::string& cameraId, const camera::Picture& picture);

    // The camera's session ended: its waiting captures end (SessionEnded).
    void sessionEnded(const std::string& cameraId);
    // The same for every camera for which `ended` says so.
    void endWaitsWhere(const std::function<bool(const std::string& cameraId)>& ended);

    // Runs the work on the board's thread, after what is queued before it. False, and the
    // work dropped, once stop() has begun.
    bool post(std::function<void()> work);

    // Ends every wait (ShutDown), runs everything queued, and ends the thread. Called once
    // more, does nothing. Must not be called from a finisher or posted work.
    void stop();

    // How many captures wait now.
    std::size_t waiting() const;

private:
    struct Waiter {
        std::string cameraId;
        Clock::time_point deadline;
        Finisher finish;
    };

    void run();
    void loop();
    // With the lock held: hands the waiter's end to the thread.
    void endLocked(Waiter waiter, WaitResult result);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Waiter> waiters_;  // in the order they began
    std::deque<std::function<void()>> work_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace pictures
