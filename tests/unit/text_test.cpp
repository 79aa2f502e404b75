#include <gtest/gtest.h>

#include <string>

#include "wpd/text.h"
#include "core/fault_registry.h"

namespace {

using wpd::guidToString;
using wpd::toUtf8;
using wpd::toWide;

// Wide text is UTF-16 code units in both builds; spelled out unit by unit here so the test
// means the same where wchar_t is 32 bits wide.
std::wstring units(std::initializer_list<unsigned> codeUnits) {
    std::wstring out;
    for (unsigned u : codeUnits) out += static_cast<wchar_t>(u);
    return out;
}

// Faults go straight to the simulated core's registry (the same one World::injectFault
// feeds), so these tests need nothing of the virtual devices.
void failCall(const char* call, int occurrence) { sim::detail::injectFault(call, occurrence, E_FAIL, false); }

class TextConversion : public ::testing::Test {
protected:
    void TearDown() override { sim::detail::clearFaults(); }
};

TEST_F(TextConversion, ToUtf8) {
    struct Case {
        std::wstring in;
        std::string out;
    };
    const Case cases[] = {
        {L"", ""},
        {L"Canon EOS", "Canon EOS"},
        {units({0xE9}), "\xc3\xa9"},
        {units({0x20AC}), "\xe2\x82\xac"},
        {units({0xD83D, 0xDCF7}), "\xf0\x9f\x93\xb7"},  // surrogate pair: one character
        {units({'a', 0xD800, 'b'}),
         "a\xef\xbf\xbd"
         "b"},                              // unpaired high: U+FFFD
        {units({0xDC00}), "\xef\xbf\xbd"},  // unpaired low
    };
    for (const Case& c : cases) EXPECT_EQ(toUtf8(c.in.c_str()), c.out) << c.out;
    EXPECT_EQ(toUtf8(nullptr), "");
}

TEST_F(TextConversion, ToWide) {
    struct Case {
        std::string in;
        std::wstring out;
    };
    const Case cases[] = {
        {"", L""},
        {"usb#vid_04a9", L"usb#vid_04a9"},
        {"caf\xc3\xa9", units({'c', 'a', 'f', 0xE9})},
        {"\xf0\x9f\x93\xb7", units({0xD83D, 0xDCF7})},
        {std::string("a\0b", 3), units({'a', 0, 'b'})},  // the byte length counts, not a terminator
        {"a\x80"
         "b",
         L""},                  // stray continuation byte
        {"ok\xc3", L""},        // sequence cut short at the end
        {"\xc0\xaf", L""},      // overlong form
        {"\xed\xa0\x80", L""},  // encoded surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(toWide(c.in), c.out) << "input of " << c.in.size() << " bytes";
}

TEST_F(TextConversion, RoundTripKeepsText) {
    const std::string text = "\xe6\x97\xa5\xe6\x9c\xac DSC_0001.NEF \xf0\x9f\x93\xb7";
    EXPECT_EQ(toUtf8(toWide(text).c_str()), text);
}

TEST_F(TextConversion, PlatformFailureGivesEmptyText) {
    failCall("WideCharToMultiByte", 1);
    EXPECT_EQ(toUtf8(L"abc"), "");
    failCall("WideCharToMultiByte", 2);  // the sizing call works, the copy fails
    EXPECT_EQ(toUtf8(L"abc"), "");
    failCall("MultiByteToWideChar", 2);
    EXPECT_EQ(toWide("abc"), L"");
}

TEST_F(TextConversion, GuidInRegistryForm) {
    const GUID guid = {0x0123ABCD, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
    EXPECT_EQ(guidToString(guid), "{0123ABCD-89AB-CDEF-0123-456789ABCDEF}");
    EXPECT_EQ(guidToString(GUID{}), "{00000000-0000-0000-0000-000000000000}");

    failCall("StringFromGUID2", 1);
    EXPECT_EQ(guidToString(guid), "");
}

}  // namespace
