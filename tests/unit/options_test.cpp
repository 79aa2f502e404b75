/*
 * Runs app::parseOptions on argument lists and checks the app::Options it returns, both the values
 * and the number of warnings and errors. Trouble is reported inside the returned struct, so bad
 * arguments still give options to look at. The first table pins down how --seconds and
 * --interactive are read; the later tests cover the argv form, values given after a space or an
 * equals sign, and what is a warning and what an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

namespace {

struct Case {
    std::vector<std::string_view> args;
    bool interactive;
    std::int32_t seconds;
};

TEST(Options, ArgumentTable) {
    // Numbers are read as far as they go: white space and a sign may lead, no digits give 0, and a
    // value out of range stops at the nearest limit, so 99999999999 becomes 2147483647. The lowest
    // is written -2147483647 - 1 because 2147483648 does not fit a 32-bit int.
    const Case cases[] = {
        {{}, false, 30},
        {{"--seconds", "5"}, false, 5},
        {{"--seconds", "0"}, false, 0},
        {{"--seconds", "-3"}, false, -3},
        {{"--seconds", "abc"}, false, 0},
        {{"--seconds", "12abc"}, false, 12},
        {{"--seconds", "  +7"}, false, 7},
        {{"--seconds", "99999999999"}, false, 2147483647},
        {{"--seconds", "-99999999999999999999999"}, false, -2147483647 - 1},
        {{"--seconds", "2147483648"}, false, 2147483647},
        {{"--seconds", "-2147483648"}, false, -2147483647 - 1},
        {{"--seconds"}, false, 30},                        // no value: ignored
        {{"--seconds", "5", "--seconds", "7"}, false, 5},  // first wins
        {{"x", "--seconds"}, false, 30},
        {{"--seconds", "--interactive"}, true, 0},  // the value also counts as the option
        {{"--interactive", "--seconds", "5"}, true, 5},
        {{"--seconds", "5", "--interactive"}, true, 5},
        {{"--Interactive", "--SECONDS", "5"}, false, 30},  // case matters
        {{"--seconds=5"}, false, 5},                       // the same as --seconds 5
        {{"--seconds=5", "--seconds", "7"}, false, 5},
        {{"--Seconds=5"}, false, 30},
        {{"--interactive "}, false, 30},
        {{"--seconds", "--seconds", "9"}, false, 0},  // the value is taken whatever it looks like
    };
    for (const Case& c : cases) {
        std::string shown;
        // Brackets mark where each argument ends, so a trailing space shows in a failure.
        for (auto a : c.args) shown.append("[").append(a).append("]");
        const app::Options options = app::parseOptions(c.args);
        EXPECT_EQ(options.interactive, c.interactive) << shown;
        EXPECT_EQ(options.seconds, c.seconds) << shown;
    }
}

TEST(Options, ArgvSkipsTheProgramName) {
    // The first entry stands where the program name goes, so its --interactive must not count; the
    // 3 includes it.
    const char* argv[] = {"--interactive", "--seconds", "4"};
    const app::Options options = app::parseOptions(3, argv);
    EXPECT_FALSE(options.interactive);
    EXPECT_EQ(options.seconds, 4);
}

TEST(Options, NewOptionsTakeTheirValueEitherWay) {
    const std::vector<std::string_view> args = {
        "--protocol=2",      "--progress-ms",          "250",          "--world", "w.json",
        "--maker-lines=off", "--world-control=/tmp/p", "--interactive"};
    const app::Options options = app::parseOptions(args);
    EXPECT_EQ(options.protocol, 2);
    EXPECT_EQ(options.progressMs, 250u);
    EXPECT_FALSE(options.makerLines);
    EXPECT_EQ(options.world, "w.json");
    EXPECT_EQ(options.worldControl, "/tmp/p");
    EXPECT_TRUE(options.interactive);
    EXPECT_TRUE(options.warnings.empty());
    EXPECT_TRUE(options.errors.empty());
    EXPECT_FALSE(options.help);
    EXPECT_FALSE(options.version);
}

TEST(Options, UnknownArgumentsWarnAndBadValuesAreErrors) {
    struct Case {
        std::vector<std::string_view> args;
        std::size_t warnings;
        std::size_t errors;
    };
    // A missing value is a warning for --seconds but an error for --protocol. A second --protocol
    // raises no error even with a bad value, and --maker-lines is judged against the protocol
    // finally chosen, so it may come before --protocol 2.
    const Case cases[] = {
        {{"--verbose"}, 1, 0},
        {{"-interactive", "extra"}, 2, 0},
        {{"--seconds"}, 1, 0},  // no value: ignored, as always
        {{"--protocol", "3"}, 0, 1},
        {{"--protocol"}, 0, 1},
        {{"--progress-ms", "0"}, 0, 1},
        {{"--progress-ms", "fast"}, 0, 1},
        {{"--world="}, 0, 1},
        {{"--protocol", "2", "--protocol", "9"}, 0, 0},  // first wins
        {{"--help", "--version"}, 0, 0},
        {{"--maker-lines", "on", "--protocol", "2"}, 0, 0},
        {{"--protocol", "2", "--maker-lines", "no"}, 0, 1},
        {{"--maker-lines", "off"}, 0, 1},                    // protocol 1 has no such lines to leave out
        {{"--protocol", "1", "--maker-lines", "on"}, 0, 1},  // nor any choice of them
    };
    for (const Case& c : cases) {
        std::string shown;
        for (auto a : c.args) shown.append("[").append(a).append("]");
        const app::Options options = app::parseOptions(c.args);
        EXPECT_EQ(options.warnings.size(), c.warnings) << shown;
        EXPECT_EQ(options.errors.size(), c.errors) << shown;
    }
}

}  // namespace
