// A camera's worker: its jobs in order on one thread of its own, polls that never pile up,
// polls it asks for itself while told to, and its end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/worker.h"

namespace {

using namespace std::chrono_literals;
using camera::Worker;

// What ran, in order, and on which thread.
class Log {
public:
    // Jobs write on the worker's thread while the test reads on its own, hence the lock. Both
    // vectors grow under the same one, so equal indexes belong to the same job.
    void add(std::string what) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(what));
        threads_.push_back(std::this_thread::get_id());
    }
    // Returns a copy made under the lock, so the caller can compare it while jobs go on adding.
    std::vector<std::string> entries() {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
    std::vector<std::thread::id> threads_;
};

TEST(Worker, RunsJobsInOrderOnItsOwnThreadAndPollsNeverPileUp) {
    Log log;
    Worker worker({[&] { log.add("poll"); }, {}});
    // The first job blocks on this gate, so all that follows is queued before any of it can run,
    // and the order does not depend on timing.
    std::promise<void> open;
    ASSERT_TRUE(worker.post([gate = open.get_future().share()] { gate.wait(); }));
    ASSERT_TRUE(worker.post([&] { log.add("a"); }));
    worker.requestPoll();
    worker.requestPoll();  // one is queued already
    ASSERT_TRUE(worker.post([&] { log.add("b"); }));
    worker.requestPoll();  // still one queued: nothing more
    open.set_value();
    // Queued last and waited for, so the log is complete when it is read below.
    ASSERT_TRUE(worker.runAndWait([&] { log.add("c"); }));

    // Three requests leave one poll, in the place of the first: after "a" and before "b".
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"a", "poll", "b", "c"}));
    const std::vector<std::thread::id> threads = log.threads();
    for (std::thread::id id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
    // On the worker itself, runAndWait runs at once rather than wait for itself.
    ASSERT_TRUE(worker.runAndWait([&] { EXPECT_TRUE(worker.runAndWait([&] { log.add("inner"); })); }));
    EXPECT_EQ(log.entries().back(), "inner");
}

TEST(Worker, CloseRunsTheJobsQueuedDropsThePollsThenItsLastJobAndTakesNoMore) {
    Log log;
    // Held by pointer so that the worker can be destroyed while the function from pollRequester
    // lives on.
    auto worker = std::make_unique<Worker>(Worker::Polling{[&] { log.add("poll"); }, {}});
    std::promise<void> open;
    ASSERT_TRUE(worker->post([gate = open.get_future().share()] { gate.wait(); }));
    worker->requestPoll();
    ASSERT_TRUE(worker->post([&] { log.add("queued"); }));
    worker->close([&] { log.add("last"); });
    EXPECT_FALSE(worker->post([&] { log.add("late"); }));
    EXPECT_FALSE(worker->runAndWait([&] { log.add("late"); }));
    worker->close([&] { log.add("second last"); });  // nothing
    const std::function<void()> requestPoll = worker->pollRequester();
    // Closed, but its first job still waits at the gate: finished means the thread's work is over,
    // not that close was called.
    EXPECT_FALSE(worker->finished());
    open.set_value();
    worker->join();
    EXPECT_TRUE(worker->finished());
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"queued", "last"}));
    worker.reset();
    requestPoll();  // the worker is gone: nothing happens
}

TEST(Worker, PollsByItselfWhileToldToAndStopsWhenNot) {
    // Atomic because the polling functions run on the worker's thread while the test reads and
    // changes these.
    std::atomic<int> polls{0};
    std::atomic<bool> often{true};
    std::promise<void> tenth;
    // The second function gives the time between polls, and 0ms turns them off. Only the tenth
    // poll sets the promise, since setting it twice would throw.
    Worker worker({[&] {
                       if (++polls == 10) tenth.set_value();
                   },
                   [&] { return often ? 5ms : 0ms; }});
    ASSERT_EQ(tenth.get_future().wait_for(10s), std::future_status::ready) << "ten polls of its own";
    often = false;
    // Once the worker has seen it, no poll comes without being asked for.
    ASSERT_TRUE(worker.runAndWait([] {}));
    worker.waitIdle();
    const int seen = polls;
    ASSERT_TRUE(worker.runAndWait([] {}));
    // One poll may still have been on its way when the count was read, so one more is allowed.
    EXPECT_LE(polls - seen, 1);
    worker.requestPoll();
    worker.waitIdle();
    EXPECT_GE(polls, seen + 1);
}

TEST(Worker, JobsForLaterRunWhenDueInTheOrderOfTheirTimes) {
    Log log;
    Worker worker;
    // Both due times count from this one instant. The later job is posted first, so order of
    // posting cannot pass for order of time.
    const auto now = std::chrono::steady_clock::now();
    std::promise<void> last;
    ASSERT_TRUE(worker.postAt(now + 60ms, [&] {
        log.add("late");
        last.set_value();
    }));
    ASSERT_TRUE(worker.postAt(now + 20ms, [&] { log.add("early"); }));
    ASSERT_TRUE(worker.post([&] { log.add("now"); }));
    ASSERT_EQ(last.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"now", "early", "late"}));
    EXPECT_GE(std::chrono::steady_clock::now() - now, 60ms);

    // Far enough off that join would hang the test if close waited for it.
    ASSERT_TRUE(worker.postAt(now + 1h, [&] { log.add("never"); }));
    worker.close();
    worker.join();
    EXPECT_EQ(log.entries().size(), 3u) << "a job for later is dropped by close";
}

}  // namespace
