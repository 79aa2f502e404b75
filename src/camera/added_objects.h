// The WPD objects a camera's event callback heard of, waiting for the camera's worker to turn
// them into pictures: the callback runs on WPD's threads and never calls the device, so it
// leaves the object ids here, under a lock of their own, and asks the worker for a poll.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace camera {

class AddedObjects {
public:
    // `pushed` is called after every push, on the pushing thread, with no lock held.
    explicit AddedObjects(std::function<void()> pushed = {}) : pushed_(std::move(pushed)) {}

    void push(std::string objectId) {
        {
            std::lock_guard lock(mutex_);
            ids_.push_back(std::move(objectId));
        }
        if (pushed_) pushed_();
    }
    // Every id pushed since the last call, in order.
    std::vector<std::string> takeAll() {
        std::lock_guard lock(mutex_);
        return std::exchange(ids_, {});
    }

private:
    const std::function<void()> pushed_;
    std::mutex mutex_;
    std::vector<std::string> ids_;
};

}  // namespace camera
