// The WPD objects a camera's event callback heard of, waiting for the camera's worker: the
// callback runs on WPD's threads and never calls the device, so it leaves what the event
// named here, under a lock of their own, and (protocol 2) asks the worker for a poll. An
// event that names its object only by its persistent unique id leaves that id, for the
// worker to resolve into the object id.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace camera {

struct AddedObject {
    std::string objectId;      // WPD_OBJECT_ID, when the event carried it
    std::string persistentId;  // else WPD_OBJECT_PERSISTENT_UNIQUE_ID
};

class AddedObjects {
public:
    // What is kept for a driver that never takes them (a maker that tells of its pictures
    // its own way): the most recent ones.
    static constexpr std::size_t kKept = 10'000;

    // `pushed` is called after every push, on the pushing thread, with no lock held.
    explicit AddedObjects(std::function<void()> pushed = {}) : pushed_(std::move(pushed)) {}

    void push(AddedObject object) {
        {
            std::lock_guard lock(mutex_);
            if (objects_.size() == kKept) objects_.erase(objects_.begin());
            objects_.push_back(std::move(object));
        }
        if (pushed_) pushed_();
    }
    // Everything pushed since the last call, in order.
    std::vector<AddedObject> takeAll() {
        std::lock_guard lock(mutex_);
        return std::exchange(objects_, {});
    }

private:
    const std::function<void()> pushed_;
    std::mutex mutex_;
    std::vector<AddedObject> objects_;
};

}  // namespace camera
