/*
 * Matches pictures to the waits registered for them, each known by camera and release and ended by
 * its finisher. A wait leaves waiters_ under the mutex, so just one outcome reaches it: a picture,
 * a timeout, the end of the session or shutdown. offer() hands the finisher to its caller to run;
 * the other outcomes are queued in ends_, and the board's own thread runs them in order without
 * the lock.
 */
#include "pictures/capture_board.h"

#include <algorithm>

namespace pictures {

CaptureBoard::CaptureBoard() : thread_([this] { run(); }) {}

CaptureBoard::~CaptureBoard() { stop(); }

bool CaptureBoard::wait(CameraKey camera, std::uint64_t release, Clock::time_point deadline, std::string folder,
                        Finisher finish) {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    waiters_.push_back(Waiter{camera, release, deadline, std::move(folder), std::move(finish)});
    // The new deadline may be earlier than the one the thread is sleeping towards.
    changed_.notify_all();
    return true;
}

// The caller must run the returned function, as the wait is already off the board. An empty one
// means that nobody takes the picture; with two equal waits the earlier one gets it.
std::function<void()> CaptureBoard::offer(CameraKey camera, std::uint64_t release, const camera::Picture& picture) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(waiters_.begin(), waiters_.end(),
                                 [&](const Waiter& w) { return w.camera == camera && w.release == release; });
    if (it == waiters_.end()) return {};
    Waiter waiter = std::move(*it);
    waiters_.erase(it);
    // The deadline counts even when the thread has not yet come round to this wait.
    if (waiter.deadline <= Clock::now()) {
        endLocked(std::move(waiter), WaitResult{WaitEnd::TimedOut, {}});
        return {};
    }
    return [finish = std::move(waiter.finish), result = WaitResult{WaitEnd::Picture, picture}] { finish(result); };
}

bool CaptureBoard::waitsFor(CameraKey camera, std::uint64_t release) const {
    std::lock_guard lock(mutex_);
    return std::any_of(waiters_.begin(), waiters_.end(),
                       [&](const Waiter& w) { return w.camera == camera && w.release == release; });
}

std::optional<std::string> CaptureBoard::folderOfFirstWait(CameraKey camera) const {
    std::lock_guard lock(mutex_);
    for (const Waiter& w : waiters_) {
        if (w.camera == camera) return w.folder;
    }
    return std::nullopt;
}

void CaptureBoard::sessionEnded(CameraKey camera) {
    std::lock_guard lock(mutex_);
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        if (it->camera != camera) {
            ++it;
            continue;
        }
        Waiter waiter = std::move(*it);
        it = waiters_.erase(it);
        endLocked(std::move(waiter), WaitResult{WaitEnd::SessionEnded, {}});
    }
}

// Must not be called from a finisher on the board's thread, which would then join itself. A second
// call returns at once, even while the first still joins.
void CaptureBoard::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        for (Waiter& waiter : waiters_) endLocked(std::move(waiter), WaitResult{WaitEnd::ShutDown, {}});
        waiters_.clear();
        changed_.notify_all();
    }
    // Joined outside the lock, which the thread needs to run the remaining finishers.
    if (thread_.joinable()) thread_.join();
}

std::size_t CaptureBoard::waiting() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

std::size_t CaptureBoard::waitingOn(CameraKey camera) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(waiters_.begin(), waiters_.end(), [camera](const Waiter& w) { return w.camera == camera; }));
}

// The caller must hold mutex_ and have taken the waiter out of waiters_, or be about to, as stop()
// is.
void CaptureBoard::endLocked(Waiter waiter, WaitResult result) {
    ends_.push_back([finish = std::move(waiter.finish), result = std::move(result)] { finish(result); });
    changed_.notify_all();
}

void CaptureBoard::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        const auto now = Clock::now();
        for (auto it = waiters_.begin(); it != waiters_.end();) {
            if (it->deadline > now) {
                ++it;
                continue;
            }
            Waiter waiter = std::move(*it);
            it = waiters_.erase(it);
            endLocked(std::move(waiter), WaitResult{WaitEnd::TimedOut, {}});
        }
        if (!ends_.empty()) {
            std::function<void()> end = std::move(ends_.front());
            ends_.pop_front();
            lock.unlock();
            // Run unlocked, so a finisher may call wait() or offer() without a deadlock. The lists
            // may have changed meanwhile, hence the fresh start of the loop.
            end();
            // Destroys what the finisher holds while the lock is still free.
            end = nullptr;
            lock.lock();
            continue;
        }
        // Reached only with ends_ empty, so every queued finisher has run. No new one can follow,
        // since stop() emptied waiters_ and wait() now refuses.
        if (stopping_) return;
        if (waiters_.empty()) {
            changed_.wait(lock);
        } else {
            // A copy of the deadline, because waiters_ can change while the wait has released the
            // lock.
            const auto next = std::min_element(waiters_.begin(), waiters_.end(), [](const Waiter& a, const Waiter& b) {
                                  return a.deadline < b.deadline;
                              })->deadline;
            changed_.wait_until(lock, next);
        }
    }
}

}  // namespace pictures
