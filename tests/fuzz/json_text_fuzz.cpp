// jsonQuote, toWide and toUtf8 on any bytes.
//
// Invariants: jsonQuote's output is always exactly one strict JSON string literal whose
// bytes read back are the input (bytes from 0x80 up pass raw, so this holds for any input);
// for UTF-8 input a real JSON parser agrees. toWide gives the UTF-16 of valid UTF-8 and
// nothing for anything else, and toUtf8 brings it back. toUtf8 of any UTF-16 code units
// (the same bytes read as little-endian pairs) is their UTF-8 with unpaired surrogates
// replaced by U+FFFD.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "events/json.h"
#include "wpd/text.h"
#include "json_string_reader.h"
#include "reference_utf.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "%s\ninput (%zu bytes):", what, input.size());
    for (const char c : input) std::fprintf(stderr, " %02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    std::fprintf(stderr, "\n");
    std::abort();
}

std::vector<std::uint16_t> utf16Units(const std::wstring& wide) {
    std::vector<std::uint16_t> units;
    for (const wchar_t c : wide) {
        if (static_cast<std::uint32_t>(c) > 0xFFFF) return {};
        units.push_back(static_cast<std::uint16_t>(c));
    }
    return units;
}

std::vector<std::uint16_t> referenceUtf16(const std::vector<char32_t>& codePoints) {
    std::vector<std::uint16_t> units;
    for (const char32_t c : codePoints) {
        if (c >= 0x10000) {
            units.push_back(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(c));
        }
    }
    return units;
}

void checkJsonQuote(std::string_view input) {
    const std::string quoted = events::jsonQuote(input);
    const std::optional<std::string> back = fuzz::readJsonString(quoted);
    if (!back) fail("jsonQuote: not one strict JSON string literal", input);
    if (*back != input) fail("jsonQuote: the literal reads back as other bytes", input);
    if (fuzz::isUtf8(input)) {
        const nlohmann::json parsed = nlohmann::json::parse(quoted, nullptr, /*allow_exceptions=*/false);
        if (!parsed.is_string() || parsed.get<std::string>() != input) fail("jsonQuote: JSON parser disagrees", input);
    }
}

void checkToWide(std::string_view input) {
    const std::wstring wide = wpd::toWide(input);
    const std::optional<std::vector<char32_t>> codePoints = fuzz::decodeUtf8(input);
    if (input.empty() || !codePoints) {
        if (!wide.empty()) fail("toWide: a result for empty or invalid UTF-8", input);
        return;
    }
    if (utf16Units(wide) != referenceUtf16(*codePoints)) fail("toWide: wrong UTF-16", input);
    // toUtf8 reads up to the terminating zero.
    const std::string_view untilNul = input.substr(0, input.find('\0'));
    if (wpd::toUtf8(wide.c_str()) != untilNul) fail("toUtf8(toWide(x)) is not x", input);
}

void checkToUtf8(std::string_view input) {
    std::vector<std::uint16_t> units;
    std::wstring wide;
    for (std::size_t i = 0; i + 1 < input.size(); i += 2) {
        const auto unit = static_cast<std::uint16_t>(static_cast<unsigned char>(input[i]) |
                                                     (static_cast<unsigned char>(input[i + 1]) << 8));
        if (unit == 0) break;  // the end of a zero-terminated text
        units.push_back(unit);
        wide += static_cast<wchar_t>(unit);
    }
    const std::string utf8 = wpd::toUtf8(wide.c_str());
    if (utf8 != fuzz::utf16ToUtf8(units)) fail("toUtf8: wrong UTF-8 for these UTF-16 units", input);
    if (!fuzz::isUtf8(utf8)) fail("toUtf8: result is not UTF-8", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkJsonQuote(input);
    checkToWide(input);
    checkToUtf8(input);
    if (wpd::toUtf8(nullptr) != "") fail("toUtf8(nullptr) is not empty", input);
    return 0;
}
