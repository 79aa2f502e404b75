// The two command-line options: --interactive, and --seconds N for timed mode.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace app {

struct Options {
    bool interactive = false;      // --interactive anywhere among the arguments
    std::int32_t seconds = 30;     // timed mode's number of one-second waits
};

// args are the arguments after the program name. Every comparison is with the whole
// argument, case-sensitive; anything unrecognised is ignored. The first --seconds that has
// a following argument takes that argument as N, whatever it looks like.
Options parseOptions(std::span<const std::string_view> args);
Options parseOptions(int argc, const char* const* argv);

// N as strtol would read it, clamped to the 32-bit range: leading white space, an optional
// sign, digits up to the first other character; no digits gives 0.
std::int32_t parseSeconds(std::string_view text);

}  // namespace app
