// What protocol 2 adds to every line before its id: the camera's "serial" (on a line about a
// camera whose serial is known) and "time". Most tests compare lines exactly and are about
// neither, so the line readers of the tests (LineCapture, BridgeProcess) give lines without
// them, and keep the line as written for the tests about them.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// The line (without its line end) less the `,"serial":"…"` and `,"time":N` that come right
// before its `,"id":…` or its end; any other line as it is.
std::string withoutStamps(std::string_view line);

}  // namespace testing_support
