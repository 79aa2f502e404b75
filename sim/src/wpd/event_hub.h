// Delivery of WPD events to the sinks subscribed with IPortableDevice::Advise, on one thread
// of the platform's own, started with the first event. After unsubscribe() returns, no
// callback of that subscription runs or will run.
//
// The thread ends when the last subscription goes, joined by the program's thread that ended
// that subscription (Unadvise, Close, or the release of the device); the next event starts
// a new one. That is the one place where the platform waits for its thread: never in a
// static destructor, since built as a COM server DLL those run under the loader lock at
// process exit, after every other thread has been ended. A subscription ended by a callback
// on the thread itself leaves it to the next Close or release of a device on a program
// thread.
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
    // delivering callback itself) and releases the sink. Ends the thread when it was the
    // last subscription.
    void unsubscribe(const std::shared_ptr<Subscription>& subscription);
    // Ends the thread when no subscription is left (nothing on the thread itself).
    void endThreadIfIdle();
    // Whether the delivery thread runs (for tests).
    bool threadRunning() const;

    // Queues the event for every subscription of the device active now.
    // `params`: the parameters of the PTP event it hands on (WPD_PROPERTY_MTP_EXT_EVENT_PARAMS,
    // left out when there are none).
    void post(std::uint64_t deviceSerial, const std::wstring& deviceId, const EventSpec& event,
              std::vector<std::uint32_t> params = {});
    // Waits until everything posted so far has been delivered or dropped.
    void drain();

private:
    EventHub();

    struct Job {
        std::wstring deviceId;
        EventSpec event;
        std::vector<std::shared_ptr<Subscription>> targets;
        std::vector<std::uint32_t> params;
    };

    void run(std::uint64_t generation);
    void deliver(const Job& job, std::uint64_t generation, std::unique_lock<std::mutex>& lock);
    static bool onDispatcherThread();
    // With the lock held: hands out the thread to join when no subscription is left.
    std::thread takeIdleThread();

    mutable std::mutex mutex_;
    std::condition_variable wake_;      // the dispatcher: work or stop
    std::condition_variable progress_;  // waiters: a delivery or a job finished
    std::deque<Job> queue_;
    std::vector<std::shared_ptr<Subscription>> subscriptions_;
    const Subscription* delivering_ = nullptr;
    int busy_ = 0;       // threads in the middle of a job
    bool stop_ = false;  // the hub is destroyed (native build, at exit)
    // The thread of the current generation serves the queue; one of an older generation
    // ends at its next look at the queue.
    std::uint64_t generation_ = 0;
    std::thread thread_;
};

}  // namespace sim::detail
