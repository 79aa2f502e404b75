// The PTP events a camera's event callback heard of (those WPD hands on as MTP vendor
// extended events: a code and its parameters), waiting for the camera's worker: the callback
// runs on WPD's threads and never calls the device, so it leaves them here, under a lock of
// their own, and asks the worker for a poll, whose driver reads them.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace camera {

struct DeviceEvent {
    std::uint16_t code = 0;
    std::vector<std::uint32_t> params;
};

class DeviceEvents {
public:
    // `pushed` is called after every push, on the pushing thread, with no lock held.
    explicit DeviceEvents(std::function<void()> pushed = {}) : pushed_(std::move(pushed)) {}

    void push(DeviceEvent event) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        if (pushed_) pushed_();
    }
    // Every event pushed since the last call, in order.
    std::vector<DeviceEvent> takeAll() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }

private:
    const std::function<void()> pushed_;
    std::mutex mutex_;
    std::vector<DeviceEvent> events_;
};

}  // namespace camera
