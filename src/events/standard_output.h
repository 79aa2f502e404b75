// The process's standard output, written with the system's own call (no stdio buffer stands
// between, so the end of the process never waits on a flush). Only the output queue's thread
// writes here.
#pragma once

#include <string_view>

namespace events {

// Writes the whole line, `{…}` and its line feed; on Windows the line ends with CR LF, as
// the C runtime's text mode wrote it in earlier versions. A failed write (a host that closed
// the pipe) loses the line and nothing else happens.
void writeStandardOutput(std::string_view wholeLine);

}  // namespace events
