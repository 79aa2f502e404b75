// The captures waiting for their picture: who gets which picture (its finisher handed back
// to the offerer, the camera's worker, to run), and how the other waits end, on the board's
// own thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pictures/capture_board.h"

namespace {

using namespace std::chrono_literals;
using pictures::CaptureBoard;
using pictures::WaitEnd;
using pictures::WaitResult;

// What the finishers saw, in the order they ran.
class Ends {
public:
    CaptureBoard::Finisher finisher(const std::string& name) {
        return [this, name](const WaitResult& result) {
            std::lock_guard lock(mutex_);
            ends_.push_back(name + ":" + endName(result));
            threads_.push_back(std::this_thread::get_id());
            changed_.notify_all();
        };
    }
    // Waits up to five seconds for n ends.
    std::vector<std::string> waitFor(std::size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 5s, [&] { return ends_.size() >= n; });
        return ends_;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    static std::string endName(const WaitResult& r) {
        switch (r.end) {
            case WaitEnd::Picture: return r.picture.itemId;
            case WaitEnd::TimedOut: return "timed out";
            case WaitEnd::SessionEnded: return "session ended";
            case WaitEnd::ShutDown: return "shut down";
        }
        return "?";
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> ends_;
    std::vector<std::thread::id> threads_;
};

constexpr CaptureBoard::CameraKey A = 1;
constexpr CaptureBoard::CameraKey B = 2;

// Offers the picture of a release and runs what comes back, as the camera's worker does:
// true when a capture took it.
bool offer(CaptureBoard& board, CaptureBoard::CameraKey camera, std::uint64_t release, const camera::Picture& picture) {
    const std::function<void()> finish = board.offer(camera, release, picture);
    if (finish) finish();
    return static_cast<bool>(finish);
}

bool wait(CaptureBoard& board, CaptureBoard::CameraKey camera, std::uint64_t release,
          CaptureBoard::Clock::time_point deadline, CaptureBoard::Finisher finish, std::string folder = "") {
    return board.wait(camera, release, deadline, std::move(folder), std::move(finish));
}

TEST(CaptureBoard, PicturesGoToTheCaptureOfTheirRelease) {
    CaptureBoard board;
    Ends ends;
    const auto later = CaptureBoard::Clock::now() + 1h;
    EXPECT_FALSE(offer(board, A, 1, {"early", "IMG_1.JPG", 1})) << "nobody waits yet";
    ASSERT_TRUE(wait(board, A, 2, later, ends.finisher("a2"), "first/"));
    ASSERT_TRUE(wait(board, B, 2, later, ends.finisher("b2")));
    ASSERT_TRUE(wait(board, A, 3, later, ends.finisher("a3"), "second/"));
    EXPECT_EQ(board.waitingOn(A), 2u);
    EXPECT_TRUE(board.waitsFor(A, 3));
    EXPECT_EQ(board.folderOfFirstWait(A), "first/");
    EXPECT_TRUE(offer(board, A, 3, {"p3", "IMG_3.JPG", 3})) << "the picture of its own release, whatever the order";
    EXPECT_FALSE(offer(board, A, 4, {"p4", "IMG_4.JPG", 4})) << "no capture of that release";
    EXPECT_TRUE(offer(board, A, 2, {"p2", "IMG_2.JPG", 2}));
    EXPECT_FALSE(offer(board, A, 2, {"again", "IMG_5.JPG", 5})) << "a release's capture takes one picture";
    EXPECT_EQ(ends.waitFor(2), (std::vector<std::string>{"a3:p3", "a2:p2"}));
    EXPECT_EQ(board.folderOfFirstWait(A), std::nullopt);
    EXPECT_EQ(board.waiting(), 1u);
    EXPECT_EQ(board.waitingOn(A), 0u);
    for (std::thread::id id : ends.threads()) EXPECT_EQ(id, std::this_thread::get_id()) << "run by the offerer";

    board.sessionEnded(A);  // nobody of A waits: nothing happens
    board.sessionEnded(B);
    EXPECT_EQ(ends.waitFor(3).back(), "b2:session ended");
    EXPECT_NE(ends.threads().back(), std::this_thread::get_id()) << "on the board's thread";
    EXPECT_EQ(board.waiting(), 0u);
}

TEST(CaptureBoard, WaitsTimeOutAtTheirDeadlineInDeadlineOrder) {
    CaptureBoard board;
    Ends ends;
    const auto start = CaptureBoard::Clock::now();
    ASSERT_TRUE(wait(board, A, 1, start + 300ms, ends.finisher("slow")));
    ASSERT_TRUE(wait(board, A, 2, start + 100ms, ends.finisher("quick")));
    ASSERT_TRUE(wait(board, B, 1, start + 1h, ends.finisher("patient")));
    EXPECT_EQ(ends.waitFor(2), (std::vector<std::string>{"quick:timed out", "slow:timed out"}));
    EXPECT_GE(CaptureBoard::Clock::now() - start, 300ms);
    EXPECT_FALSE(offer(board, A, 1, {"late", "", 0})) << "a late picture is nobody's";
    EXPECT_TRUE(offer(board, B, 1, {"p", "", 0}));
    EXPECT_EQ(ends.waitFor(3).back(), "patient:p");
}

TEST(CaptureBoard, StopEndsTheWaitsAndTakesNoMore) {
    Ends ends;
    {
        CaptureBoard board;
        ASSERT_TRUE(wait(board, A, 1, CaptureBoard::Clock::now() + 1h, ends.finisher("a")));
        board.stop();
        EXPECT_EQ(ends.waitFor(1), std::vector<std::string>{"a:shut down"});
        EXPECT_FALSE(wait(board, A, 2, CaptureBoard::Clock::now() + 1h, ends.finisher("late")));
        EXPECT_FALSE(offer(board, A, 1, {"p", "", 0}));
        board.stop();
    }
    EXPECT_EQ(ends.waitFor(1).size(), 1u);
}

}  // namespace
