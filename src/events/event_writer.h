// The one writer of event lines: `{`, the body, `}` and a line feed, written and flushed
// while outputMutex is held, so lines of different threads never mix.
#pragma once

#include <functional>
#include <mutex>
#include <string_view>

namespace events {

// Guards standard output and nothing else. Taken last: after the camera list's lock
// (camera::listMutex) and every other lock of ours, never before one.
std::mutex& outputMutex();

// Writes one event line; inside a request scope with an id (events/request_scope.h) the
// line gets "id" as its last member. Write failures are ignored: a host that closed the pipe loses
// lines silently and the program carries on.
void emitEvent(std::string_view body);

// Where lines go instead of standard output, for in-process tests. The sink receives each
// whole line (line feed included) and is called with outputMutex held, so it must not emit
// lines itself. An empty sink restores standard output. Returns the sink it replaced.
using LineSink = std::function<void(std::string_view wholeLine)>;
LineSink setLineSink(LineSink sink);

}  // namespace events
