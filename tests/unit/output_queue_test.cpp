// The output queue between the threads that make lines and a host that reads them: lines in
// the order they were queued, only the newest frame line of a stream, the bound and what gives
// way past it, and a queue that goes while its reader never reads.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "events/output_queue.h"

namespace {

using namespace std::chrono_literals;

// A host as the queue's writer sees it: it takes lines only while it reads, and a line
// offered while it does not waits in the write.
class Host {
public:
    explicit Host(bool reading) : shared_(std::make_shared<Shared>()) { shared_->reading = reading; }

    // The queue's writer. It holds what it needs, so a write still blocked when the test ends
    // harms nothing.
    events::OutputQueue::Write writer() const {
        return [shared = shared_](std::string_view line) {
            std::unique_lock lock(shared->mutex);
            ++shared->offered;
            shared->changed.notify_all();
            shared->changed.wait(lock, [&] { return shared->reading; });
            shared->taken.emplace_back(line);
        };
    }
    void read() {
        std::lock_guard lock(shared_->mutex);
        shared_->reading = true;
        shared_->changed.notify_all();
    }
    // Waits until the writer has been offered n lines in all.
    void waitForOffered(std::size_t n) {
        std::unique_lock lock(shared_->mutex);
        shared_->changed.wait(lock, [&] { return shared_->offered >= n; });
    }
    std::vector<std::string> taken() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->taken;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool reading = false;
        std::size_t offered = 0;
        std::vector<std::string> taken;
    };
    std::shared_ptr<Shared> shared_;
};

std::string line(const std::string& name, std::size_t size = 0) {
    std::string text = name;
    if (text.size() < size) text.resize(size, '.');
    return text;
}

// Lines of several threads at once: each thread's come in its order, none is lost.
TEST(OutputQueue, EveryThreadsLinesComeInTheirOrder) {
    Host host(true);
    events::OutputQueue queue(host.writer(), 1 << 20);
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&queue, t] {
                for (int n = 0; n < kLines; ++n) queue.push(std::to_string(t) + " " + std::to_string(n));
            });
        }
    }
    ASSERT_TRUE(queue.drain(10s));
    const std::vector<std::string> taken = host.taken();
    ASSERT_EQ(taken.size(), std::size_t{kThreads} * kLines);
    std::vector<int> next(kThreads, 0);
    for (const std::string& l : taken) {
        const int t = l[0] - '0';
        EXPECT_EQ(l, std::to_string(t) + " " + std::to_string(next[t]));
        ++next[t];
    }
}

// While the host does not read, a stream's newer frame line takes the place of the older one
// waiting, and goes after the lines queued before it; the dropped ones are counted by stream.
TEST(OutputQueue, OnlyTheNewestFrameOfAStreamWaits) {
    Host host(false);
    events::OutputQueue queue(host.writer(), 1 << 20);
    queue.push("first");
    host.waitForOffered(1);  // the writer holds it: everything below waits
    queue.pushFrame(1, "frame 1 of 1");
    queue.pushFrame(2, "frame 1 of 2");
    queue.push("between");
    queue.pushFrame(1, "frame 2 of 1");
    queue.pushFrame(1, "frame 3 of 1");
    queue.push("last");
    host.read();
    ASSERT_TRUE(queue.drain(10s));
    EXPECT_EQ(host.taken(), (std::vector<std::string>{"first", "frame 1 of 2", "between", "frame 3 of 1", "last"}));
    EXPECT_EQ(queue.retire(1), 2u);
    EXPECT_EQ(queue.retire(1), 0u) << "forgotten once told";
    EXPECT_EQ(queue.retire(2), 0u);

    // A stream that ends drops its frame still waiting.
    Host slow(false);
    events::OutputQueue second(slow.writer(), 1 << 20);
    second.push("first");
    slow.waitForOffered(1);
    second.pushFrame(7, "frame");
    EXPECT_EQ(second.retire(7), 1u);
    second.push("after the end");
    slow.read();
    ASSERT_TRUE(second.drain(10s));
    EXPECT_EQ(slow.taken(), (std::vector<std::string>{"first", "after the end"}));
}

// Past the bound the frames waiting give way first, then a frame that finds no room; any
// other line waits for room, and is written, never dropped.
TEST(OutputQueue, PastTheBoundFramesAreDroppedAndOtherLinesWait) {
    Host host(false);
    std::promise<void> waiting;
    std::once_flag told;
    events::OutputQueue queue(host.writer(), 100, [&] {
        std::call_once(told, [&] { waiting.set_value(); });
        return false;
    });
    queue.push("held");
    host.waitForOffered(1);
    queue.pushFrame(1, line("frame a", 40));
    queue.push(line("fifty", 50));                             // 90 bytes wait
    queue.push(line("thirty", 30));                            // 120: the frame gives way
    queue.pushFrame(2, line("frame b", 40));                   // no room even so: dropped
    std::jthread late([&] { queue.push(line("late", 30)); });  // waits for room
    waiting.get_future().wait();
    host.read();
    late.join();
    ASSERT_TRUE(queue.drain(10s));
    EXPECT_EQ(host.taken(),
              (std::vector<std::string>{"held", line("fifty", 50), line("thirty", 30), line("late", 30)}));
    EXPECT_EQ(queue.retire(1), 1u);
    EXPECT_EQ(queue.retire(2), 1u);

    // A line longer than the bound is taken once nothing else waits.
    events::OutputQueue small(host.writer(), 10);
    small.push(line("long", 200));
    ASSERT_TRUE(small.drain(10s));
    EXPECT_EQ(host.taken().back(), line("long", 200));
}

// A reader that never reads: the drain ends at its time limit, a line waiting for room goes
// on once the run ends, and the queue goes without waiting for the write that never returns.
TEST(OutputQueue, AReaderThatNeverReadsHoldsUpNoStop) {
    Host host(false);
    std::atomic<bool> ending{false};
    auto queue = std::make_unique<events::OutputQueue>(host.writer(), 100, [&] { return ending.load(); });
    queue->push("never read");
    host.waitForOffered(1);
    queue->push(line("waits", 90));
    EXPECT_FALSE(queue->drain(50ms));
    std::jthread blocked([&] { queue->push(line("no room", 90)); });
    ending = true;
    blocked.join();  // the run ends: it no longer waits for room
    queue.reset();   // returns although the writer is still blocked
    host.read();     // let the writer go, so the process ends cleanly
    for (const std::string& taken : host.taken()) EXPECT_EQ(taken, "never read") << "written after the queue went";
}

}  // namespace
