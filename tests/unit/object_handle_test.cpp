#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "objects/object_handle.h"

namespace {

TEST(ParseObjectHandle, CaseTable) {
    struct Case {
        std::string text;
        std::optional<std::uint32_t> handle;
    };
    const std::optional<std::uint32_t> none;
    const Case cases[] = {
        // The three bases name the same handle.
        {"26", 26},
        {"0x1A", 26},
        {"0X1a", 26},
        {"032", 26},
        // Leading white space and trailing non-digits are ignored.
        {" 26abc", 26},
        {"\t\n\v\f\r26", 26},
        {"26 ", 26},
        {"2 6", 2},
        {"1e3", 1},
        {"0x1Ag", 26},
        // No digit at all.
        {"", none},
        {"abc", none},
        {"   ", none},
        {"+", none},
        {"-", none},
        {"+-7", none},
        {"x1A", none},
        {"\xef\xbc\x92\xef\xbc\x96", none},  // full-width digits are no digits
        // A 0 with nothing of its base after it is the number 0, as strtoul reads it.
        {"0", 0},
        {"0x", 0},
        {"0xg", 0},
        {"08", 0},
        {"09", 0},
        // Signs.
        {"+7", 7},
        {" +0x10", 16},
        {"-1", 0xFFFFFFFFu},
        {"-0x1A", 0xFFFFFFE6u},
        {"-4294967295", 1},
        {"-0", 0},
        // The 32-bit range, in each base.
        {"4294967295", 0xFFFFFFFFu},
        {"0xFFFFFFFF", 0xFFFFFFFFu},
        {"037777777777", 0xFFFFFFFFu},
        {"4294967296", none},
        {"0x100000000", none},
        {"040000000000", none},
        {"-4294967296", none},
        // Long digit runs neither wrap around nor trip on their leading zeros.
        {"99999999999999999999999999999999", none},
        {"184467440737095516161", none},  // 2^64 * 10 + 1 would wrap a 64-bit accumulator
        {"0x10000000000000001", none},
        {"000000000000000000000000000000032", 26},
        {"0x00000000000000000000000000001A", 26},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(objects::parseObjectHandle(c.text), c.handle) << '"' << c.text << '"';
    }
}

}  // namespace
