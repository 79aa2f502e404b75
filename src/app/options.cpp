/*
 * Turns the argument list into an Options value and supplies the text for --help. parseOptions
 * first looks for --interactive everywhere, then walks the arguments from left to right, sending
 * the table-driven options through applyValued and --seconds through parseSeconds. Problems are
 * collected rather than printed or thrown: unknown arguments become warnings and unusable values
 * become errors, and main prints both and picks the exit status. The check that ties --maker-lines
 * to protocol 2 runs after the walk, when the protocol is settled.
 */
#include "app/options.h"

#include <charconv>
#include <limits>

namespace app {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The options that take a value, besides --seconds.
enum class Valued { Protocol, ProgressMs, MakerLines, World, WorldControl };

struct ValuedOption {
    std::string_view name;
    Valued which;
};

// parseOptions sizes its seen flags by the number of rows here and applyValued indexes them by the
// enumerator's value, so a new enumerator needs its row and the values must stay below the row
// count.
constexpr ValuedOption kValuedOptions[] = {
    {"--protocol", Valued::Protocol}, {"--progress-ms", Valued::ProgressMs},     {"--maker-lines", Valued::MakerLines},
    {"--world", Valued::World},       {"--world-control", Valued::WorldControl},
};

// Strict on purpose, unlike parseSeconds: from_chars takes no white space or sign, and the end
// check refuses trailing text. "250" gives 250, while "", "+5", "250ms" and "4294967296" (one past
// 32 bits) give nothing.
std::optional<std::uint32_t> plainUnsigned(std::string_view text) {
    std::uint32_t value = 0;
    const char* last = text.data() + text.size();
    const auto result = std::from_chars(text.data(), last, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != last) return std::nullopt;
    return value;
}

// Applies one value option; the first occurrence of each wins.
void applyValued(Options& options, std::vector<bool>& seen, const ValuedOption& option, std::string_view value) {
    const auto index = static_cast<std::size_t>(option.which);
    if (seen[index]) return;
    // Marked before the value is checked, so a bad first value still uses up the option:
    // "--protocol 3 --protocol 2" records one error and leaves protocol at 1.
    seen[index] = true;
    const std::string named = std::string(option.name) + " " + std::string(value);
    switch (option.which) {
        case Valued::Protocol:
            if (value == "1" || value == "2") {
                options.protocol = value == "1" ? 1 : 2;
            } else {
                options.errors.push_back("unknown protocol '" + std::string(value) + "' (--protocol takes 1 or 2)");
            }
            break;
        case Valued::ProgressMs: {
            const std::optional<std::uint32_t> ms = plainUnsigned(value);
            // Zero is refused because progressMs uses 0 for "off".
            if (ms && *ms > 0) {
                options.progressMs = *ms;
            } else {
                options.errors.push_back("bad value in '" + named +
                                         "' (--progress-ms takes a number of milliseconds from 1 up)");
            }
            break;
        }
        case Valued::MakerLines:
            if (value == "on" || value == "off") {
                options.makerLines = value == "on";
            } else {
                options.errors.push_back("bad value in '" + named + "' (--maker-lines takes on or off)");
            }
            break;
        case Valued::World:
            // An empty value arrives from "--world=" or from an empty argument.
            if (value.empty()) {
                options.errors.push_back("--world needs the path of a world file");
            } else {
                options.world = std::string(value);
            }
            break;
        case Valued::WorldControl:
            if (value.empty()) {
                options.errors.push_back("--world-control needs a path");
            } else {
                options.worldControl = std::string(value);
            }
            break;
    }
}

}  // namespace

std::int32_t parseSeconds(std::string_view text) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();

    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    // At most one sign is consumed. In "--5" the second '-' stops the digit loop, so the result is
    // 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    // The magnitude saturates just past the range, so long digit runs cannot overflow.
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // The cap is one past kMax because the lowest 32-bit value has that magnitude:
        // "-2147483648" is kept exactly, while "2147483648" is clamped to 2147483647 below. The
        // next step at most multiplies the cap by ten and adds 9, which fits easily in 64 bits.
        if (magnitude > kMax + 1) magnitude = kMax + 1;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > kMax) return static_cast<std::int32_t>(kMax);
    if (value < kMin) return static_cast<std::int32_t>(kMin);
    return static_cast<std::int32_t>(value);
}

Options parseOptions(std::span<const std::string_view> args) {
    Options options;
    bool secondsTaken = false;
    std::vector<bool> seen(std::size(kValuedOptions), false);

    // --interactive counts anywhere, also where it serves as another option's value.
    for (const std::string_view arg : args) {
        if (arg == "--interactive") options.interactive = true;
    }

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool hasNext = i + 1 < args.size();

        // Already counted by the pass above; skipping it here keeps it from being reported as
        // unknown.
        if (arg == "--interactive") continue;
        if (arg == "--help") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        if (arg == "--seconds") {
            // Only a warning, and secondsTaken stays unset, so the default or an earlier value
            // stands.
            if (!hasNext) {
                options.warnings.push_back("--seconds without a value is ignored");
                continue;
            }
            if (!secondsTaken) {
                options.seconds = parseSeconds(args[i + 1]);
                secondsTaken = true;
            }
            // Consumed even when a first --seconds has already won; otherwise the 9 in "--seconds
            // 5 --seconds 9" would be reported as an unknown option.
            ++i;  // the value, whatever it looks like
            continue;
        }
        if (arg.starts_with("--seconds=")) {
            if (!secondsTaken) {
                options.seconds = parseSeconds(arg.substr(10));
                secondsTaken = true;
            }
            continue;
        }

        bool known = false;
        for (const ValuedOption& option : kValuedOptions) {
            if (arg == option.name) {
                known = true;
                if (!hasNext) {
                    options.errors.push_back(std::string(option.name) + " needs a value");
                } else {
                    // The next argument is taken even if it looks like an option: "--world --help"
                    // names a world file "--help" and shows no help.
                    applyValued(options, seen, option, args[i + 1]);
                    ++i;
                }
                break;
            }
            // Requiring '=' right after the name keeps "--world-control=x" from matching the
            // "--world" row, which comes first: the character at index 7 is '-'. The size test
            // keeps that index in range.
            if (arg.size() > option.name.size() && arg.starts_with(option.name) && arg[option.name.size()] == '=') {
                known = true;
                applyValued(options, seen, option, arg.substr(option.name.size() + 1));
                break;
            }
        }
        if (!known) options.warnings.push_back("unknown option '" + std::string(arg) + "' is ignored");
    }
    // Tests whether the option was given, not its value, so "--maker-lines on" under protocol 1 is
    // an error too. Running after the loop lets --protocol 2 come later on the line.
    if (seen[static_cast<std::size_t>(Valued::MakerLines)] && options.protocol != 2) {
        options.errors.push_back("--maker-lines serves protocol 2 only (add --protocol 2)");
    }
    return options;
}

// The views point into argv and the vector dies on return, which is fine because Options keeps its
// own string copies.
Options parseOptions(int argc, const char* const* argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return parseOptions(args);
}

// The defaults and choices are written out by hand, so a change to Options or to the accepted
// values must be repeated here.
std::string usageText() {
    return "Usage: brindle [--interactive | --seconds N] [options]\n"
           "\n"
           "A bridge between a host application and USB cameras: one JSON object per line on\n"
           "standard output; in interactive mode, one command per line on standard input.\n"
           "\n"
           "Run modes:\n"
           "  --interactive         read commands from standard input until it ends or a\n"
           "                        shutdown command arrives\n"
           "  --seconds N           watch cameras for N seconds, then exit (default 30)\n"
           "\n"
           "Options:\n"
           "  --protocol 1|2        the host protocol: 1 (default) or 2 (ready line, request\n"
           "                        ids, acknowledged commands, maker-neutral pictures)\n"
           "  --progress-ms N       write download_progress every N ms while a download runs\n"
           "  --maker-lines on|off  protocol 2: off leaves out the camera makers' own lines\n"
           "                        (canon_event_data, sony_prop_data, wpd_event,\n"
           "                        object_added, info messages); on (default) writes them\n"
           "  --world FILE          simulated platform: serve the cameras and timeline of a\n"
           "                        world file instead of the default three cameras\n"
           "  --world-control PATH  simulated platform: read world actions, one JSON object\n"
           "                        per line, from PATH (a named pipe) while running\n"
           "  --help                this text\n"
           "  --version             the version and the build kind\n"
           "\n"
           "docs/protocol.md describes every command and line; docs/world.md the world files.\n";
}

}  // namespace app
