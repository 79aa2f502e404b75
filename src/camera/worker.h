// A camera's own thread. Everything that calls the camera's device runs here, one job at a
// time, in the order posted: the host's commands, the polls, the downloads of its pictures,
// the opening and closing of its session. A slow or busy camera therefore holds up nobody
// but itself.
//
// Polls are not jobs like the others: asking for one while one is already queued adds
// nothing, and while `Polling::every` says so the worker asks for one itself whenever it
// has been idle that long.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace camera {

class Worker {
public:
    using Job = std::function<void()>;

    struct Polling {
        std::function<void()> poll;  // one poll of the camera (runs on the worker)
        // How often to poll while nothing else is to be done; zero for never by itself.
        // Asked on the worker, with none of the worker's locks held.
        std::function<std::chrono::milliseconds()> every;
    };

    // Starts the thread; COM is initialised on it for the multithreaded apartment.
    explicit Worker(Polling polling = {});
    // Runs what is queued, then ends the thread (close() and join()).
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Queues the job; false (the job dropped) once close() has been called.
    bool post(Job job);
    // Queues the job once `due` has come (after the jobs queued before then). Jobs for later
    // are dropped by close().
    bool postAt(std::chrono::steady_clock::time_point due, Job job);
    // Runs the job on the worker and returns once it has run: at once when called on the
    // worker itself. False, and nothing run, once close() has been called.
    bool runAndWait(Job job);
    // Queues one poll unless one is queued already.
    void requestPoll();
    // requestPoll for another thread that may outlive the worker (an event callback): does
    // nothing once the worker is gone.
    std::function<void()> pollRequester() const;

    // Takes no more jobs and drops the polls not begun; `last` runs after every job queued,
    // then the thread ends. Called again, does nothing.
    void close(Job last = {});
    // Waits for the thread to end (close() first). Not on the worker itself.
    void join();
    // The thread has ended: join() returns at once.
    bool finished() const;
    // Waits until nothing is queued or running.
    void waitIdle();
    // The calling thread is this worker's.
    bool onThisThread() const;

private:
    struct Shared;
    // The thread's body: it uses nothing of the Worker object itself.
    static void run(Shared& shared, const Polling& polling);
    static void loop(Shared& shared, const Polling& polling);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace camera
