// Lines on their way out: the threads that make lines only queue them, and one thread of the
// queue's own writes them, in the order they were queued, one whole line at a time. A host
// that reads slowly (or not at all for a while) holds up no camera: the lines wait here.
//
// A live view frame line is kept only as the newest of its stream: a frame line queued while
// the stream's previous one still waits takes its place (the older is dropped and counted, and
// the newer goes to the end of the queue, so no line overtakes a line made before it).
//
// The lines waiting may take up to `bound` bytes. Past that, the frame lines waiting are
// dropped first (counted as above); a frame line that still finds no room is dropped itself;
// any other line is never dropped: the thread that queues it waits until there is room (or
// until `giveUp` says the run is ending, when it is queued past the bound). A line longer than
// the bound is taken once nothing else waits.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace events {

class OutputQueue {
public:
    // Writes one whole line; called on the queue's thread only, one line at a time.
    using Write = std::function<void(std::string_view wholeLine)>;
    // Asked while a line waits for room: true once the run ends and nothing should wait.
    using GiveUp = std::function<bool()>;

    OutputQueue(Write write, std::size_t bound, GiveUp giveUp = {});
    // Lines still waiting are lost. A line being written is left to the queue's thread, which
    // ends once that write returns: a reader that never reads never holds this up, and what
    // `write` uses must outlive that write (drain first where it matters).
    ~OutputQueue();
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    // Queues the line (a whole line, its line end included), waiting for room past the bound.
    void push(std::string line);
    // Queues the line and waits until it has been written.
    void pushAndWait(std::string line);
    // Queues a frame line of the stream; never waits.
    void pushFrame(std::uint64_t stream, std::string line);
    // The stream has ended: its frame line still waiting is dropped, and how many of its frame
    // lines were dropped in all is returned and forgotten.
    std::uint64_t retire(std::uint64_t stream);

    // Waits until every line queued before the call has been written or dropped: true, or
    // false when `timeout` passed first.
    bool drain(std::chrono::milliseconds timeout);
    void drain();

    void setGiveUp(GiveUp giveUp);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace events
