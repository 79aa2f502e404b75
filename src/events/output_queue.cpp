#include "events/output_queue.h"

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace events {
namespace {

// How often a line waiting for room asks whether the run is ending.
constexpr auto kGiveUpCheck = std::chrono::milliseconds(100);

}  // namespace

struct OutputQueue::State {
    struct QueuedLine {
        std::string text;
        std::uint64_t seq = 0;                // the order it was queued in, from 1
        std::optional<std::uint64_t> stream;  // set for a frame line
    };

    std::mutex mutex;
    std::condition_variable queued;   // the writer waits for a line
    std::condition_variable written;  // a line left the queue: room, drains
    std::list<QueuedLine> lines;
    std::map<std::uint64_t, std::list<QueuedLine>::iterator> frames;  // each stream's frame line waiting
    std::map<std::uint64_t, std::uint64_t> dropped;                   // each stream's frame lines dropped
    std::size_t bytes = 0;                                            // of the lines waiting
    std::uint64_t lastSeq = 0;
    std::optional<std::uint64_t> writing;  // the seq of the line being written
    bool threaded = false;                 // the writer thread runs
    bool stopping = false;                 // the queue is going: nothing more is written
    const Write write;
    const std::size_t bound;
    GiveUp giveUp;

    State(Write w, std::size_t b, GiveUp g) : write(std::move(w)), bound(b), giveUp(std::move(g)) {}

    void dropFrame(std::list<QueuedLine>::iterator at) {
        ++dropped[*at->stream];
        frames.erase(*at->stream);
        bytes -= at->text.size();
        lines.erase(at);
        written.notify_all();
    }

    void dropWaitingFrames() {
        while (!frames.empty()) dropFrame(frames.begin()->second);
    }

    bool fits(std::size_t size) const { return bytes + size <= bound || lines.empty(); }

    std::uint64_t append(std::string text, std::optional<std::uint64_t> stream) {
        bytes += text.size();
        lines.push_back({std::move(text), ++lastSeq, stream});
        if (stream) frames[*stream] = std::prev(lines.end());
        queued.notify_one();
        return lastSeq;
    }

    // Every line up to seq has been written or dropped.
    bool doneThrough(std::uint64_t seq) const {
        return (lines.empty() || lines.front().seq > seq) && !(writing && *writing <= seq);
    }

    // The writer thread's loop, until the queue goes.
    static void run(const std::shared_ptr<State>& state) {
        State& s = *state;
        std::unique_lock lock(s.mutex);
        while (true) {
            s.queued.wait(lock, [&] { return s.stopping || !s.lines.empty(); });
            if (s.stopping) return;
            QueuedLine line = std::move(s.lines.front());
            if (line.stream) s.frames.erase(*line.stream);
            s.lines.pop_front();
            s.bytes -= line.text.size();
            s.writing = line.seq;
            s.written.notify_all();
            lock.unlock();
            s.write(line.text);
            lock.lock();
            s.writing.reset();
            s.written.notify_all();
        }
    }
};

OutputQueue::OutputQueue(Write write, std::size_t bound, GiveUp giveUp)
    : state_(std::make_shared<State>(std::move(write), bound, std::move(giveUp))) {
    // The thread holds the state it needs, so a write that never returns holds up no one.
    try {
        std::thread(&State::run, state_).detach();
        state_->threaded = true;
    } catch (const std::system_error&) {
        // No thread: each line is written by the thread that queues it.
    }
}

OutputQueue::~OutputQueue() {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->lines.clear();
    state_->frames.clear();
    state_->bytes = 0;
    state_->queued.notify_all();
    state_->written.notify_all();
}

void OutputQueue::push(std::string line) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    if (s.stopping) return;
    if (!s.threaded) {
        s.write(line);
        return;
    }
    if (!s.fits(line.size())) s.dropWaitingFrames();
    while (!s.fits(line.size()) && !s.stopping && !(s.giveUp && s.giveUp())) s.written.wait_for(lock, kGiveUpCheck);
    if (s.stopping) return;
    s.append(std::move(line), std::nullopt);
}

void OutputQueue::pushAndWait(std::string line) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    if (s.stopping) return;
    if (!s.threaded) {
        s.write(line);
        return;
    }
    const std::uint64_t seq = s.append(std::move(line), std::nullopt);
    s.written.wait(lock, [&] { return s.stopping || s.doneThrough(seq); });
}

void OutputQueue::pushFrame(std::uint64_t stream, std::string line) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    if (s.stopping) return;
    if (!s.threaded) {
        s.write(line);
        return;
    }
    if (const auto waiting = s.frames.find(stream); waiting != s.frames.end()) s.dropFrame(waiting->second);
    if (!s.fits(line.size())) s.dropWaitingFrames();
    if (!s.fits(line.size())) {
        ++s.dropped[stream];
        return;
    }
    s.append(std::move(line), stream);
}

std::uint64_t OutputQueue::retire(std::uint64_t stream) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (const auto waiting = s.frames.find(stream); waiting != s.frames.end()) s.dropFrame(waiting->second);
    const auto count = s.dropped.find(stream);
    if (count == s.dropped.end()) return 0;
    const std::uint64_t dropped = count->second;
    s.dropped.erase(count);
    return dropped;
}

bool OutputQueue::drain(std::chrono::milliseconds timeout) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    const std::uint64_t seq = s.lastSeq;
    return s.written.wait_for(lock, timeout, [&] { return s.stopping || s.doneThrough(seq); }) && !s.stopping;
}

void OutputQueue::drain() {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    const std::uint64_t seq = s.lastSeq;
    s.written.wait(lock, [&] { return s.stopping || s.doneThrough(seq); });
}

void OutputQueue::setGiveUp(GiveUp giveUp) {
    std::lock_guard lock(state_->mutex);
    state_->giveUp = std::move(giveUp);
}

}  // namespace events
