/*
 * Checks the text helpers of events against fixed strings: jsonQuote, which works byte by byte and
 * does not ask for valid UTF-8, and the hex and decimal formatters. The calls share no state, so
 * each test stands alone. Many inputs lie at the ends of a type's range, where a sign, a width or
 * a digit would go wrong first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "events/json.h"

namespace {

using events::jsonQuote;

TEST(JsonQuote, EscapesEachClassOfByte) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain text / slash", R"("plain text / slash")"},
        {"\t\r\n\"\\", R"("\t\r\n\"\\")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {std::string("\x00", 1), R"("\u0000")"},
        {"\b\f\x1b", R"("\u0008\u000c\u001b")"},
        {"\x7f", "\"\x7f\""},
        {"caf\xc3\xa9 \xf0\x9f\x93\xb7", "\"caf\xc3\xa9 \xf0\x9f\x93\xb7\""},
        {"\xff\x80", "\"\xff\x80\""},  // not UTF-8: still passed through as it is
        {"a\"b\\c\nd", R"("a\"b\\c\nd")"},
    };
    for (const Case& c : cases) EXPECT_EQ(jsonQuote(c.in), c.out) << "input of " << c.in.size() << " bytes";
}

TEST(Hex32, EightLowercaseDigitsOfTheBitPattern) {
    EXPECT_EQ(events::hex32(0), "0x00000000");
    EXPECT_EQ(events::hex32(0x2001), "0x00002001");
    EXPECT_EQ(events::hex32(0xFFFFC001u), "0xffffc001");
    EXPECT_EQ(events::hex32(0xFFFFFFFFu), "0xffffffff");
    // An HRESULT passes straight in: the negative value shows its 32-bit pattern, no sign, no
    // widening to 64 bits.
    const std::int32_t eFail = -2147467259;
    // Modulo 2^32 the value is 4294967296 - 2147467259 = 2147500037, which is 0x80004005.
    EXPECT_EQ(events::hex32(static_cast<std::uint32_t>(eFail)), "0x80004005");
    const long eFailLong = -2147467259L;  // HRESULT's type on Windows
    // Where long has 64 bits the cast drops the upper half, which leaves the same pattern.
    EXPECT_EQ(events::hex32(static_cast<std::uint32_t>(eFailLong)), "0x80004005");
}

TEST(HexBytes, TwoDigitsPerByte) {
    EXPECT_EQ(events::hexBytes({}), "");
    const std::vector<std::uint8_t> bytes = {0x0A, 0xFF, 0x00};
    EXPECT_EQ(events::hexBytes(bytes), "0aff00");

    std::vector<std::uint8_t> all(256);
    // The counter is an int: a std::uint8_t would wrap from 255 to 0 and never end the loop.
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    const std::string hex = events::hexBytes(all);
    ASSERT_EQ(hex.size(), 512u);
    EXPECT_EQ(hex.substr(0, 8), "00010203");
    // Byte i starts at digit 2 * i, so 0x9F is found at 318.
    EXPECT_EQ(hex.substr(std::size_t{0x9F} * 2, 4), "9fa0");
    EXPECT_EQ(hex.substr(508), "feff");
}

TEST(Decimal, ShortestFormInEachWidth) {
    EXPECT_EQ(events::decimalI32(0), "0");
    EXPECT_EQ(events::decimalI32(1193), "1193");
    EXPECT_EQ(events::decimalI32(-1), "-1");
    EXPECT_EQ(events::decimalI32(std::numeric_limits<std::int32_t>::min()), "-2147483648");
    EXPECT_EQ(events::decimalI32(std::numeric_limits<std::int32_t>::max()), "2147483647");
    EXPECT_EQ(events::decimalU32(0), "0");
    EXPECT_EQ(events::decimalU32(std::numeric_limits<std::uint32_t>::max()), "4294967295");
    EXPECT_EQ(events::decimalU64(0), "0");
    EXPECT_EQ(events::decimalU64(5'000'000'000ull), "5000000000");
    EXPECT_EQ(events::decimalU64(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
}

}  // namespace
