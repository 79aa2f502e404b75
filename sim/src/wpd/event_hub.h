// Delivery of WPD events to the sinks subscribed with IPortableDevice::Advise, on one thread
// of the platform's own, started with the first event. After unsubscribe() returns, no
// callback of that subscription runs or will run.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/world.h"
#include "wpd/com_ptr.h"

namespace sim::detail {

struct Subscription {
    std::uint64_t deviceSerial = 0;
    std::wstring deviceId;
    std::wstring cookie;
    // Guarded by the hub's lock; released when unsubscribed.
    wpd::ComPtr<IPortableDeviceEventCallback> sink;
    bool active = true;
};

class EventHub {
public:
    static EventHub& get();
    ~EventHub();
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    std::shared_ptr<Subscription> subscribe(std::uint64_t deviceSerial, const std::wstring& deviceId,
                                            IPortableDeviceEventCallback* sink, const std::wstring& cookie);
    // Stops deliveries to the subscription, waits for one in flight (unless called from the
    // delivering callback itself) and releases the sink.
    void unsubscribe(const std::shared_ptr<Subscription>& subscription);

    // Queues the event for every subscription of the device active now.
    void post(std::uint64_t deviceSerial, const std::wstring& deviceId, const EventSpec& event);
    // Waits until everything posted so far has been delivered or dropped.
    void drain();

private:
    EventHub();

    struct Job {
        std::wstring deviceId;
        EventSpec event;
        std::vector<std::shared_ptr<Subscription>> targets;
    };

    void run();
    void deliver(const Job& job, std::unique_lock<std::mutex>& lock);
    bool onDispatcherThread() const { return std::this_thread::get_id() == threadId_; }

    std::mutex mutex_;
    std::condition_variable wake_;      // the dispatcher: work or stop
    std::condition_variable progress_;  // waiters: a delivery or a job finished
    std::deque<Job> queue_;
    std::vector<std::shared_ptr<Subscription>> subscriptions_;
    const Subscription* delivering_ = nullptr;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace sim::detail
