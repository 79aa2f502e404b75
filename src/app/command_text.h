// The commands a host can write, and what the bridge has always looked for in a host line:
// the command patterns, matched as exact byte substrings, and string fields taken out by
// key. Lines that are one JSON object are also read as JSON (app/request.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

// List, Capture and those after them are protocol 2's; the others are every protocol's.
enum class Command {
    Shutdown,
    Disconnect,
    Connect,
    Trigger,
    Describe,
    DescribeShot,
    Download,
    Delete,
    List,
    Capture,
    LiveViewStart,
    LiveViewStop,
    GetSettings,
    SetSetting,
    CameraInfo,
    ListPictures,
    Focus,
};

// The command's word on the wire, e.g. "download".
std::string_view commandName(Command command);
// The command of that word (exact, case-sensitive), or nothing.
std::optional<Command> commandNamed(std::string_view name);

// The exact bytes that mark the command, e.g. "command":"connect" with its quotes.
std::string_view commandPattern(Command command);

// True when the line holds the command's pattern anywhere. The patterns start with the
// quote before the command word, so "connect" never hits "disconnect".
bool containsCommand(std::string_view line, Command command);

// The value of the first "key":"..." in the line, unescaped: \n, \r and \t give their
// control characters, any other escaped byte gives itself. No white space is allowed
// around the colon. A missing key or a value without its closing quote gives "".
std::string extractStringField(std::string_view line, std::string_view key);

}  // namespace app
