// The one writer of event lines: `{`, the body, `}` and a line feed, each line whole. The
// threads that make lines hand them to the output queue (events/output_queue.h), whose own
// thread writes them to standard output in order.
//
// Protocol 1 writes each line before emitEvent returns, as it always has. Protocol 2 only
// queues it: a host that reads slowly holds up no camera (the queue's bound and what happens
// past it: output_queue.h), and each line gets, before "id", the camera's "serial" (a line
// with a camera_id whose camera's serial is known, events/camera_serials.h) and "time" (when
// emitEvent was called, UTC milliseconds since 1970).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

namespace events {

// The most bytes of lines that wait for a slow host.
inline constexpr std::size_t kOutputBound = std::size_t{64} << 20;

// Writes one event line; inside a request scope with an id (events/request_scope.h) the
// line gets "id" as its last member. Write failures are ignored: a host that closed the pipe
// loses lines silently and the program carries on. With the maker's lines left out
// (OutputOptions::makerLines false, protocol 2), those lines are not written.
void emitEvent(std::string_view body);

// A live view frame line of the stream (protocol 2): only the newest of each stream waits
// for the host; an older one still waiting is dropped, and counted.
void emitFrame(std::uint64_t stream, std::string_view body);
// The stream has ended: its frame line still waiting is dropped, and how many of its frame
// lines were dropped in all is returned and forgotten. Its lines after this are no frames.
std::uint64_t retireFrames(std::uint64_t stream);

// Waits until every line emitted before the call has been written (or dropped, a frame):
// true, or false when `timeout` passed first.
bool drainOutput(std::chrono::milliseconds timeout);
// The same without a time limit (tests, before they read what was written).
void drainOutput();

// While a line waits for room past the bound, this is asked every 100 ms: once it says the
// run is ending, the line is queued past the bound and nothing waits any more. Empty: wait.
void setOutputGiveUp(std::function<bool()> giveUp);

// Where lines go instead of standard output, for in-process tests. The sink receives each
// whole line (line feed included), one at a time, on the output queue's thread (or, in
// protocol 1, while emitEvent waits for it), so it must not emit lines itself. Lines emitted
// before the call go to the sink they found: the call waits until they are written. An empty
// sink restores standard output. Returns the sink it replaced.
using LineSink = std::function<void(std::string_view wholeLine)>;
LineSink setLineSink(LineSink sink);

}  // namespace events
