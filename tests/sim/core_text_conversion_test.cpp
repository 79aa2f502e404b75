/*
 * Checks conversion between UTF-8 and UTF-16 in both directions, and holds sim::widen and
 * sim::narrow to the same results as the conversions without flags. Two tables of cases go through
 * decode() and encode(), which measure first and convert second; each case runs both strict, where
 * invalid input is an error, and lenient, where it becomes U+FFFD. The remaining tests cover
 * lengths, short buffers and refused arguments. The last error is set to ERROR_SUCCESS before a
 * call whose error is examined, so that a stale value cannot pass for a new one.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sim/world.h"

namespace {

// The outcome of one conversion: the length returned by the last call made, which is the size
// query if that failed, and the last error after it. Only decode() fills the text; encode() hands
// its bytes back through a parameter.
struct Decoded {
    int result;
    DWORD error;
    std::wstring text;
};

// The two-call pattern: ask for the size, then convert into exactly that many units.
Decoded decode(std::string_view bytes, DWORD flags) {
    SetLastError(ERROR_SUCCESS);
    // A null buffer of size 0 asks only for the length. The explicit source length keeps a
    // terminator out of the count and lets zeros inside the text through.
    const int size = MultiByteToWideChar(CP_UTF8, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (size <= 0) return {size, GetLastError(), {}};
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    const int written =
        MultiByteToWideChar(CP_UTF8, flags, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    return {written, GetLastError(), text};
}

// The counterpart of decode(). If the size query fails, `bytes` keeps what it held before, so the
// result has to be looked at first.
Decoded encode(std::wstring_view units, DWORD flags, std::string& bytes) {
    SetLastError(ERROR_SUCCESS);
    const int size =
        WideCharToMultiByte(CP_UTF8, flags, units.data(), static_cast<int>(units.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {size, GetLastError(), {}};
    bytes.assign(static_cast<std::size_t>(size), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, flags, units.data(), static_cast<int>(units.size()), bytes.data(),
                                            size, nullptr, nullptr);
    return {written, GetLastError(), {}};
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::wstring lenient;  // what the conversion without flags gives; strict gives the same when valid
    bool valid;
    // Makes a failing case print its name instead of its raw bytes.
    friend void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }
};

// Builds text from code unit values, which allows unpaired surrogates that a literal could not
// spell portably. The cast keeps a value above 0xFFFF only where wchar_t is wider than 16 bits,
// and the notACodeUnit case depends on that.
std::wstring units(std::initializer_list<int> values) {
    std::wstring out;
    for (int v : values) out.push_back(static_cast<wchar_t>(v));
    return out;
}

class CoreUtf8Decoding : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(CoreUtf8Decoding, StrictRejectsInvalidTextAndLenientReplacesEachBadSequence) {
    const Utf8Case& c = GetParam();
    const Decoded strict = decode(c.bytes, MB_ERR_INVALID_CHARS);
    if (c.valid) {
        EXPECT_EQ(strict.result, static_cast<int>(c.lenient.size()));
        EXPECT_EQ(strict.text, c.lenient);
    } else {
        // The size query already rejects the text, so no conversion is tried.
        EXPECT_EQ(strict.result, 0);
        EXPECT_EQ(strict.error, ERROR_NO_UNICODE_TRANSLATION);
    }
    const Decoded lenient = decode(c.bytes, 0);
    EXPECT_EQ(lenient.text, c.lenient);
    EXPECT_EQ(sim::widen(c.bytes), c.lenient);
}

// A sequence that starts well but breaks off gives one U+FFFD for the part read: E2 82 at the end
// gives one, and so does F0 9F 98 before "A", which is kept. A byte that cannot begin or continue
// a sequence gives one of its own: C0 AF gives two, and ED A0 80 gives three because A0 may not
// follow ED. Literals are split where the next letter would be read as part of the hex escape. The
// case names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreUtf8Decoding,
    ::testing::Values(Utf8Case{"ascii", "Canon EOS", L"Canon EOS", true},
                      Utf8Case{"twoByte", "caf\xC3\xA9", units({'c', 'a', 'f', 0xE9}), true},
                      Utf8Case{"threeByte", "\xE2\x82\xAC", units({0x20AC}), true},
                      Utf8Case{"nonBmpAsSurrogatePair", "\xF0\x9F\x98\x80", units({0xD83D, 0xDE00}), true},
                      Utf8Case{"lastCodePoint", "\xF4\x8F\xBF\xBF", units({0xDBFF, 0xDFFF}), true},
                      Utf8Case{"embeddedZero", std::string("a\0b", 3), units({'a', 0, 'b'}), true},
                      Utf8Case{"overlongTwoByte", "\xC0\xAF", units({0xFFFD, 0xFFFD}), false},
                      Utf8Case{"overlongThreeByte", "\xE0\x80\xAF", units({0xFFFD, 0xFFFD, 0xFFFD}), false},
                      Utf8Case{"overlongFourByte", "\xF0\x8F\xBF\xBF", units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}), false},
                      Utf8Case{"encodedSurrogate", "\xED\xA0\x80", units({0xFFFD, 0xFFFD, 0xFFFD}), false},
                      Utf8Case{"aboveLastCodePoint", "\xF4\x90\x80\x80", units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}),
                               false},
                      Utf8Case{"leadByteF5", "\xF5\x80", units({0xFFFD, 0xFFFD}), false},
                      Utf8Case{"truncatedAtEnd", "ab\xE2\x82", units({'a', 'b', 0xFFFD}), false},
                      Utf8Case{"truncatedBeforeAscii",
                               "\xF0\x9F\x98"
                               "A",
                               units({0xFFFD, 'A'}), false},
                      Utf8Case{"strayContinuation",
                               "a\x80"
                               "b",
                               units({'a', 0xFFFD, 'b'}), false}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

struct Utf16Case {
    const char* name;
    std::wstring units;
    std::string lenient;
    bool valid;
    friend void PrintTo(const Utf16Case& c, std::ostream* os) { *os << c.name; }
};

class CoreUtf16Encoding : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(CoreUtf16Encoding, UnpairedSurrogatesBecomeReplacementUnlessStrict) {
    const Utf16Case& c = GetParam();
    std::string bytes;
    const Decoded lenient = encode(c.units, 0, bytes);
    EXPECT_EQ(lenient.result, static_cast<int>(c.lenient.size()));
    EXPECT_EQ(bytes, c.lenient);
    // The helper takes no flags and follows the lenient conversion.
    EXPECT_EQ(sim::narrow(c.units), c.lenient);

    const Decoded strict = encode(c.units, WC_ERR_INVALID_CHARS, bytes);
    if (c.valid) {
        EXPECT_EQ(bytes, c.lenient);
    } else {
        EXPECT_EQ(strict.result, 0);
        EXPECT_EQ(strict.error, ERROR_NO_UNICODE_TRANSLATION);
    }
}

// EF BF BD is U+FFFD in UTF-8. In highThenHigh, D800 has no low surrogate after it and is replaced
// alone, while D83D DE00 still pairs: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F
// 98 80. The same number held in a single unit is not UTF-16 and is replaced.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreUtf16Encoding,
    ::testing::Values(Utf16Case{"bmp", units({'c', 0xE9, 0x20AC}), "c\xC3\xA9\xE2\x82\xAC", true},
                      Utf16Case{"surrogatePair", units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80", true},
                      Utf16Case{"loneHigh", units({'a', 0xD800}), "a\xEF\xBF\xBD", false},
                      Utf16Case{"loneLow", units({0xDC00, 'a'}),
                                "\xEF\xBF\xBD"
                                "a",
                                false},
                      Utf16Case{"highThenHigh", units({0xD800, 0xD83D, 0xDE00}), "\xEF\xBF\xBD\xF0\x9F\x98\x80", false},
                      Utf16Case{"notACodeUnit", units({0x1F600}), "\xEF\xBF\xBD", false}),
    [](const ::testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.name); });

TEST(CoreTextConversion, MinusOneLengthCountsTheTerminatorAndExplicitLengthDoesNot) {
    // "é" and its terminator: 2 + 1 bytes, 1 + 1 units.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00E9", 1, nullptr, 0, nullptr, nullptr), 2);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9", -1, nullptr, 0), 2);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9", 2, nullptr, 0), 1);

    // The filler shows exactly how far the call writes: two bytes for the letter and the
    // terminator, with the fourth byte untouched.
    char bytes[4] = {'x', 'x', 'x', 'x'};
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00E9", -1, bytes, 4, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(bytes, 4), std::string("\xC3\xA9\0x", 4));
    wchar_t wide[3] = {L'x', L'x', L'x'};
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9", 2, wide, 3), 1);
    EXPECT_EQ(wide[0], 0xE9);
    EXPECT_EQ(wide[1], L'x');  // no terminator added
}

TEST(CoreTextConversion, TooSmallBufferFailsWithInsufficientBuffer) {
    char bytes[2];
    SetLastError(ERROR_SUCCESS);
    // The letter takes two bytes and its terminator a third, one more than the buffer holds. The
    // call returns 0 and not the number of bytes that would have fitted.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00E9", -1, bytes, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    wchar_t wide[1];
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, wide, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(CoreTextConversion, RejectsOtherCodePagesFlagsAndBadArguments) {
    struct Case {
        int result;
        DWORD error;
    };
    // Runs one call from a clean last error and pairs its result with the error it set.
    auto run = [](auto call) {
        SetLastError(ERROR_SUCCESS);
        const int result = call();
        return Case{result, GetLastError()};
    };
    // In order: another code page in each direction, a source length of zero, a null source, a
    // null destination said to hold four units, and a request to be told of default characters,
    // which CP_UTF8 does not allow.
    const Case cases[] = {
        run([] { return MultiByteToWideChar(CP_ACP, 0, "a", 1, nullptr, 0); }),
        run([] { return WideCharToMultiByte(CP_ACP, 0, L"a", 1, nullptr, 0, nullptr, nullptr); }),
        run([] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, nullptr, 0); }),
        run([] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, nullptr, 0); }),
        run([] { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 4); }),
        run([] {
            BOOL used = FALSE;
            return WideCharToMultiByte(CP_UTF8, 0, L"a", 1, nullptr, 0, nullptr, &used);
        }),
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, 0);
        EXPECT_EQ(c.error, ERROR_INVALID_PARAMETER);
    }
    // This flag belongs to the opposite direction; an unknown flag has an error of its own,
    // distinct from that of a bad argument.
    const Case badFlags = run([] { return MultiByteToWideChar(CP_UTF8, WC_ERR_INVALID_CHARS, "a", 1, nullptr, 0); });
    EXPECT_EQ(badFlags.result, 0);
    EXPECT_EQ(badFlags.error, ERROR_INVALID_FLAGS);
}

}  // namespace
