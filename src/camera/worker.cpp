#include "camera/worker.h"

#include <algorithm>
#include <future>
#include <utility>

#include "wpd/platform.h"

namespace camera {

struct Worker::Shared {
    struct Item {
        Job job;  // empty for a poll
    };

    struct Timed {
        std::chrono::steady_clock::time_point due;
        Job job;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Item> queue;
    std::vector<Timed> timed;  // in the order posted
    bool pollQueued = false;
    bool closing = false;
    bool running = false;
    bool started = false;  // COM has been initialised on the thread
    bool ended = false;
    std::thread::id threadId;
    std::chrono::steady_clock::time_point lastPoll = std::chrono::steady_clock::now();

    // With the lock held: the timed jobs that are due join the queue, in the order of their
    // times; the earliest time of those left, or nothing.
    std::optional<std::chrono::steady_clock::time_point> queueDue(std::chrono::steady_clock::time_point now) {
        std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) { return a.due < b.due; });
        auto firstLater = timed.begin();
        while (firstLater != timed.end() && firstLater->due <= now) ++firstLater;
        for (auto it = timed.begin(); it != firstLater; ++it) queue.push_back(Item{std::move(it->job)});
        timed.erase(timed.begin(), firstLater);
        if (timed.empty()) return std::nullopt;
        return timed.front().due;
    }

    // With the lock held.
    void queuePoll() {
        if (pollQueued || closing) return;
        pollQueued = true;
        queue.push_back(Item{});
        changed.notify_all();
    }
};

Worker::Worker(Polling polling) : shared_(std::make_shared<Shared>()) {
    // The thread may start running before thread_ is assigned; it knows itself from here.
    // The worker is ready, COM started on its thread, when the constructor returns.
    std::unique_lock lock(shared_->mutex);
    thread_ = std::thread([shared = shared_, polling = std::move(polling)] { run(*shared, polling); });
    shared_->threadId = thread_.get_id();
    shared_->changed.wait(lock, [this] { return shared_->started; });
}

Worker::~Worker() {
    close();
    // A worker let go of by its own last job cannot wait for itself; its thread holds what
    // it still needs and ends by itself.
    if (thread_.joinable() && onThisThread()) {
        thread_.detach();
        return;
    }
    join();
}

bool Worker::post(Job job) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->closing) return false;
    shared_->queue.push_back(Shared::Item{std::move(job)});
    shared_->changed.notify_all();
    return true;
}

bool Worker::postAt(std::chrono::steady_clock::time_point due, Job job) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->closing) return false;
    shared_->timed.push_back(Shared::Timed{due, std::move(job)});
    shared_->changed.notify_all();
    return true;
}

bool Worker::runAndWait(Job job) {
    if (onThisThread()) {
        job();
        return true;
    }
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    if (!post([&job, &done] {
            job();
            done.set_value();
        })) {
        return false;
    }
    ran.wait();
    return true;
}

void Worker::requestPoll() {
    std::lock_guard lock(shared_->mutex);
    shared_->queuePoll();
}

std::function<void()> Worker::pollRequester() const {
    return [weak = std::weak_ptr<Shared>(shared_)] {
        if (const std::shared_ptr<Shared> shared = weak.lock()) {
            std::lock_guard lock(shared->mutex);
            shared->queuePoll();
        }
    };
}

void Worker::close(Job last) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->closing) return;
    // Polls asked for and jobs for later, not begun, are not wanted any more.
    std::erase_if(shared_->queue, [](const Shared::Item& item) { return !item.job; });
    shared_->pollQueued = false;
    shared_->timed.clear();
    if (last) shared_->queue.push_back(Shared::Item{std::move(last)});
    shared_->closing = true;
    shared_->changed.notify_all();
}

void Worker::join() {
    if (thread_.joinable() && !onThisThread()) thread_.join();
}

bool Worker::finished() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->ended;
}

void Worker::waitIdle() {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [this] { return shared_->ended || (shared_->queue.empty() && !shared_->running); });
}

bool Worker::onThisThread() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->threadId == std::this_thread::get_id();
}

void Worker::run(Shared& s, const Polling& polling) {
    // The camera's device is reached through COM from here, as from every thread of ours.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        std::lock_guard lock(s.mutex);
        s.started = true;
        s.changed.notify_all();
    }
    loop(s, polling);
    if (SUCCEEDED(com)) CoUninitialize();
}

void Worker::loop(Shared& s, const Polling& polling) {
    std::unique_lock lock(s.mutex);
    while (true) {
        const std::optional<std::chrono::steady_clock::time_point> nextTimed =
            s.queueDue(std::chrono::steady_clock::now());
        if (s.queue.empty()) {
            if (s.closing) break;
            lock.unlock();
            const std::chrono::milliseconds every =
                polling.poll && polling.every ? polling.every() : std::chrono::milliseconds(0);
            lock.lock();
            const std::size_t timedBefore = s.timed.size();
            const auto ready = [&s, timedBefore] {
                return !s.queue.empty() || s.closing || s.timed.size() != timedBefore;
            };
            if (ready()) continue;
            std::optional<std::chrono::steady_clock::time_point> wake = nextTimed;
            if (every.count() > 0) {
                const auto due = s.lastPoll + every;
                if (std::chrono::steady_clock::now() >= due) {
                    s.queuePoll();
                    continue;
                }
                wake = wake ? std::min(*wake, due) : due;
            }
            if (wake) {
                s.changed.wait_until(lock, *wake, ready);
            } else {
                s.changed.wait(lock, ready);
            }
            continue;
        }
        Shared::Item item = std::move(s.queue.front());
        s.queue.pop_front();
        const bool poll = !item.job;
        if (poll) {
            s.pollQueued = false;
            s.lastPoll = std::chrono::steady_clock::now();
        }
        s.running = true;
        lock.unlock();
        if (!poll) {
            item.job();
        } else if (polling.poll) {
            polling.poll();
        }
        item = {};  // what the job held goes here, off the lock
        lock.lock();
        s.running = false;
        s.changed.notify_all();
    }
    s.ended = true;
    s.changed.notify_all();
}

}  // namespace camera
