// The WPD objects a camera's event callback heard of, waiting for the monitor to turn them
// into pictures: the callback runs on WPD's threads and cannot take the camera list's lock,
// so it leaves the object ids here, under a lock of their own.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace camera {

class AddedObjects {
public:
    void push(std::string objectId) {
        std::lock_guard lock(mutex_);
        ids_.push_back(std::move(objectId));
    }
    // Every id pushed since the last call, in order.
    std::vector<std::string> takeAll() {
        std::lock_guard lock(mutex_);
        return std::exchange(ids_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> ids_;
};

}  // namespace camera
