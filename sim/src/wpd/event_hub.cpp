/*
 * Hands events from posting threads to subscribed sinks through a queue served by a thread of its
 * own. post fixes the receivers of an event at once and starts the thread if there is none; run
 * takes the jobs in order and deliver calls the sinks with the lock released. mutex_ guards the
 * queue, the subscriptions and the state the waiters look at, and progress_ is notified after each
 * callback and each job. A generation number tells a thread that it has been retired:
 * takeIdleThread raises it and hands the thread out to be joined.
 */
#include "wpd/event_hub.h"

#include "core/faults.h"

#include <algorithm>

#include "wpd/values_access.h"
#include "wpd/keys.h"

namespace sim::detail {

namespace {
// Set by run on its own thread, so the waits and joins below can tell when they would wait for
// themselves.
thread_local bool isDispatcherThread = false;
}  // namespace

EventHub& EventHub::get() {
#ifdef _WIN32
    // Never destroyed in the COM server DLL (see event_hub.h).
    static EventHub& hub = *new EventHub;
#else
    static EventHub hub;
#endif
    return hub;
}

bool EventHub::onDispatcherThread() { return isDispatcherThread; }

EventHub::EventHub() {
    // What delivery uses must outlive the hub, so it is set up before the hub is complete
    // (statics are destroyed in the reverse order of their construction).
    newValues();
    World::instance().liveComObjects();
}

EventHub::~EventHub() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        thread = std::move(thread_);
    }
    wake_.notify_all();
    if (thread.joinable()) thread.join();
}

std::shared_ptr<Subscription> EventHub::subscribe(std::uint64_t deviceSerial, const std::wstring& deviceId,
                                                  IPortableDeviceEventCallback* sink, const std::wstring& cookie) {
    auto subscription = std::make_shared<Subscription>();
    subscription->deviceSerial = deviceSerial;
    subscription->deviceId = deviceId;
    subscription->cookie = cookie;
    sink->AddRef();
    subscription->sink = wpd::ComPtr<IPortableDeviceEventCallback>::adopt(sink);
    std::lock_guard lock(mutex_);
    subscriptions_.push_back(subscription);
    return subscription;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscription>& subscription) {
    wpd::ComPtr<IPortableDeviceEventCallback> sink;
    std::thread idle;
    {
        std::unique_lock lock(mutex_);
        // Cleared under the lock before anything else: a job already queued still lists the
        // subscription, and deliver skips it by this flag.
        subscription->active = false;
        std::erase(subscriptions_, subscription);
        if (!onDispatcherThread()) {
            progress_.wait(lock, [&] { return delivering_ != subscription.get(); });
        }
        sink = std::move(subscription->sink);
        idle = takeIdleThread();
    }
    // The sink is released and the thread joined here, outside the lock.
    if (idle.joinable()) idle.join();
}

void EventHub::endThreadIfIdle() {
    std::thread idle;
    {
        std::lock_guard lock(mutex_);
        idle = takeIdleThread();
    }
    if (idle.joinable()) idle.join();
}

bool EventHub::threadRunning() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable();
}

std::thread EventHub::takeIdleThread() {
    if (onDispatcherThread() || !subscriptions_.empty() || !thread_.joinable()) return {};
    // Every job left targets ended subscriptions only.
    queue_.clear();
    // Started as generation 1, a thread sees 2 here and leaves run; the next post starts
    // generation 3, so the old thread cannot take its jobs.
    ++generation_;
    wake_.notify_all();
    progress_.notify_all();
    return std::move(thread_);
}

void EventHub::post(std::uint64_t deviceSerial, const std::wstring& deviceId, const EventSpec& event,
                    std::vector<std::uint32_t> params) {
    std::lock_guard lock(mutex_);
    Job job{deviceId, event, {}, std::move(params)};
    // The receivers are settled now: one that subscribes later does not get this event, and
    // without receivers no thread is started.
    for (const auto& s : subscriptions_)
        if (s->deviceSerial == deviceSerial && s->active) job.targets.push_back(s);
    if (job.targets.empty()) return;
    queue_.push_back(std::move(job));
    if (!thread_.joinable() && !stop_) {
        const std::uint64_t generation = ++generation_;
        thread_ = std::thread([this, generation] { run(generation); });
    }
    wake_.notify_one();
}

void EventHub::drain() {
    std::unique_lock lock(mutex_);
    // Waiting here from a callback would never end, since the callback's own job keeps busy_ above
    // 0.
    if (onDispatcherThread()) return;
    // An empty queue is not enough: run takes a job out before delivering it, and busy_ covers
    // that time.
    progress_.wait(lock, [&] { return (queue_.empty() && busy_ == 0) || stop_; });
}

void EventHub::run(std::uint64_t generation) {
    isDispatcherThread = true;
    {
        // The platform's own thread: its start-up is no call of the program.
        InternalCallScope internal;
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stop_ || generation != generation_ || !queue_.empty(); });
        // Tested before the queue is touched, since a retired thread wakes with a queue that may
        // be empty or belong to its successor.
        if (stop_ || generation != generation_) break;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        deliver(job, generation, lock);
        --busy_;
        progress_.notify_all();
    }
    lock.unlock();
    InternalCallScope internal;
    CoUninitialize();
}

// Called and returning with the lock held; calls every sink without it.
void EventHub::deliver(const Job& job, std::uint64_t generation, std::unique_lock<std::mutex>& lock) {
    for (const auto& target : job.targets) {
        if (stop_ || generation != generation_) return;
        if (!target->active || !target->sink) continue;
        // A reference of its own keeps the sink alive through OnEvent even if the callback ends
        // its own subscription, which empties target->sink.
        wpd::ComPtr<IPortableDeviceEventCallback> sink = target->sink;
        delivering_ = target.get();
        lock.unlock();
        {
            wpd::ComPtr<IPortableDeviceValues> parameters = newValues();
            if (job.event.eventId) putGuid(parameters.get(), wpd::WPD_EVENT_PARAMETER_EVENT_ID, *job.event.eventId);
            putString(parameters.get(), wpd::WPD_EVENT_PARAMETER_PNP_DEVICE_ID, job.deviceId);
            if (job.event.objectId) putString(parameters.get(), wpd::WPD_OBJECT_ID, *job.event.objectId);
            if (job.event.persistentId) {
                putString(parameters.get(), wpd::WPD_OBJECT_PERSISTENT_UNIQUE_ID, *job.event.persistentId);
            }
            if (job.event.parentPersistentId) {
                putString(parameters.get(), wpd::WPD_EVENT_PARAMETER_OBJECT_PARENT_PERSISTENT_UNIQUE_ID,
                          *job.event.parentPersistentId);
            }
            if (!job.params.empty()) {
                auto params = newPropVariantCollection();
                for (std::uint32_t p : job.params) appendU32(params.get(), p);
                putUnknown(parameters.get(), wpd::WPD_PROPERTY_MTP_EXT_EVENT_PARAMS, params.get());
            }
            sink->OnEvent(parameters.get());
            // Released before the lock is taken, since the last release runs the sink's own code,
            // and before delivering_ is cleared, so that an unsubscribe waiting on another thread
            // does not return while this reference is held.
            sink.reset();
        }
        lock.lock();
        delivering_ = nullptr;
        progress_.notify_all();
    }
}

}  // namespace sim::detail
