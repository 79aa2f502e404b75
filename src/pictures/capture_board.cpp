#include "pictures/capture_board.h"

#include <algorithm>

#include "wpd/platform.h"

namespace pictures {

CaptureBoard::CaptureBoard() : thread_([this] { run(); }) {}

CaptureBoard::~CaptureBoard() { stop(); }

bool CaptureBoard::wait(const std::string& cameraId, Clock::time_point deadline, Finisher finish) {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    waiters_.push_back(Waiter{cameraId, deadline, std::move(finish)});
    changed_.notify_all();
    return true;
}

bool CaptureBoard::offer(const std::string& cameraId, const camera::Picture& picture) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        if (it->cameraId != cameraId) {
            ++it;
            continue;
        }
        Waiter waiter = std::move(*it);
        it = waiters_.erase(it);
        if (waiter.deadline <= now) {
            endLocked(std::move(waiter), WaitResult{WaitEnd::TimedOut, {}});
            continue;
        }
        endLocked(std::move(waiter), WaitResult{WaitEnd::Picture, picture});
        return true;
    }
    return false;
}

void CaptureBoard::sessionEnded(const std::string& cameraId) {
    endWaitsWhere([&](const std::string& id) { return id == cameraId; });
}

void CaptureBoard::endWaitsWhere(const std::function<bool(const std::string& cameraId)>& ended) {
    std::lock_guard lock(mutex_);
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        if (!ended(it->cameraId)) {
            ++it;
            continue;
        }
        Waiter waiter = std::move(*it);
        it = waiters_.erase(it);
        endLocked(std::move(waiter), WaitResult{WaitEnd::SessionEnded, {}});
    }
}

bool CaptureBoard::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    work_.push_back(std::move(work));
    changed_.notify_all();
    return true;
}

void CaptureBoard::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        for (Waiter& waiter : waiters_) endLocked(std::move(waiter), WaitResult{WaitEnd::ShutDown, {}});
        waiters_.clear();
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

std::size_t CaptureBoard::waiting() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

void CaptureBoard::endLocked(Waiter waiter, WaitResult result) {
    work_.push_back([finish = std::move(waiter.finish), result = std::move(result)] { finish(result); });
    changed_.notify_all();
}

void CaptureBoard::run() {
    // Finishers reach cameras through COM, as the monitor thread does.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    loop();
    if (SUCCEEDED(com)) CoUninitialize();
}

void CaptureBoard::loop() {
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
        if (!work_.empty()) {
            std::function<void()> work = std::move(work_.front());
            work_.pop_front();
            lock.unlock();
            work();
            lock.lock();
            continue;
        }
        if (stopping_) return;
        if (waiters_.empty()) {
            changed_.wait(lock);
        } else {
            const auto next = std::min_element(waiters_.begin(), waiters_.end(), [](const Waiter& a, const Waiter& b) {
                                  return a.deadline < b.deadline;
                              })->deadline;
            changed_.wait_until(lock, next);
        }
    }
}

}  // namespace pictures
