// The command line: the run mode (--interactive, or --seconds N for timed mode) and the
// options that came after it (--protocol, --progress-ms, --maker-lines, the simulated
// world's --world and --world-control, --help, --version).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct Options {
    bool interactive = false;                 // --interactive anywhere among the arguments
    std::int32_t seconds = 30;                // timed mode's number of one-second waits
    bool help = false;                        // --help: usage on standard output, exit 0
    bool version = false;                     // --version: version and build kind, exit 0
    int protocol = 1;                         // --protocol 1 (today's lines) or 2
    std::uint32_t progressMs = 0;             // --progress-ms N: progress lines while a download runs; 0 = off
    bool makerLines = true;                   // --maker-lines on|off (protocol 2): the makers' own lines
    std::optional<std::string> world;         // --world FILE: the simulated world to serve
    std::optional<std::string> worldControl;  // --world-control PATH: world actions while running

    // Arguments the bridge does not know, named on standard error; the run goes on.
    std::vector<std::string> warnings;
    // Values that cannot be used (a missing or bad value of a new option): the bridge
    // names them on standard error and exits with status 2 before it writes anything.
    std::vector<std::string> errors;
};

// args are the arguments after the program name. Every comparison is with the whole
// argument, case-sensitive. --interactive counts wherever it is (even as the value of
// --seconds); the first --seconds that has a following argument takes that argument as N,
// whatever it looks like, and --seconds=N is the same as --seconds N. The options that take
// a value accept it as the next argument or after '='; the first occurrence wins.
Options parseOptions(std::span<const std::string_view> args);
Options parseOptions(int argc, const char* const* argv);

// N as strtol would read it, clamped to the 32-bit range: leading white space, an optional
// sign, digits up to the first other character; no digits gives 0.
std::int32_t parseSeconds(std::string_view text);

// What --help prints.
std::string usageText();

}  // namespace app
