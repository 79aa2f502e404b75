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
        {{"--seconds"}, false, 30},                          // no value: ignored
        {{"--seconds", "5", "--seconds", "7"}, false, 5},    // first wins
        {{"x", "--seconds"}, false, 30},
        {{"--seconds", "--interactive"}, true, 0},           // the value also counts as the option
        {{"--interactive", "--seconds", "5"}, true, 5},
        {{"--seconds", "5", "--interactive"}, true, 5},
        {{"--Interactive", "--SECONDS", "5"}, false, 30},    // case matters
        {{"--seconds=5"}, false, 30},                        // whole-argument match only
        {{"--interactive "}, false, 30},
        {{"--seconds", "--seconds", "9"}, false, 0},         // the value is taken whatever it looks like
    };
    for (const Case& c : cases) {
        std::string shown;
        for (auto a : c.args) shown.append("[").append(a).append("]");
        const app::Options options = app::parseOptions(c.args);
        EXPECT_EQ(options.interactive, c.interactive) << shown;
        EXPECT_EQ(options.seconds, c.seconds) << shown;
    }
}

TEST(Options, ArgvSkipsTheProgramName) {
    const char* argv[] = {"--interactive", "--seconds", "4"};
    const app::Options options = app::parseOptions(3, argv);
    EXPECT_FALSE(options.interactive);
    EXPECT_EQ(options.seconds, 4);
}

}  // namespace
