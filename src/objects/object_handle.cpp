/*
 * Turns the text of an object handle into a 32-bit number. parseObjectHandle() reads a number at
 * the front of the text and ignores what follows; parseWholeObjectHandle() first checks every
 * character and then leaves the conversion to it, so both agree on base and range.
 */
#include "objects/object_handle.h"

#include <algorithm>
#include <cctype>

namespace objects {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Above every base, so any other character ends the number.
    return 99;
}

}  // namespace

std::optional<std::uint32_t> parseObjectHandle(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    int base = 10;
    if (i < text.size() && text[i] == '0') {
        // "0x" counts as a prefix only when a hex digit follows; otherwise the 0 is the number.
        if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') && digitValue(text[i + 2]) < 16) {
            base = 16;
            i += 2;
        } else {
            // The 0 stays in the text and counts as a digit: "0" gives 0, "032" gives 3 * 8 + 2 =
            // 26, and "08" stops at the 8 and gives 0.
            base = 8;
        }
    }

    std::uint64_t value = 0;
    bool anyDigit = false;
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text[i]);
        if (digit >= base) break;
        anyDigit = true;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so value stays within 32 bits before the next multiplication
        // and cannot overflow its 64.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    if (!anyDigit) return std::nullopt;
    const auto handle = static_cast<std::uint32_t>(value);
    return negative ? static_cast<std::uint32_t>(0u - handle) : handle;
}

std::optional<std::uint32_t> parseWholeObjectHandle(std::string_view text) {
    auto all = [](std::string_view digits, auto isDigit) {
        return !digits.empty() && std::all_of(digits.begin(), digits.end(), isDigit);
    };
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // all() refuses empty text before text[0] is read. "08" fails here, and so does a bare "0x",
    // which is too short to count as hexadecimal.
    const bool whole =
        hex ? all(text.substr(2), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })
            : all(text, [](char c) { return c >= '0' && c <= '9'; }) &&
                  (text[0] != '0' || all(text, [](char c) { return c >= '0' && c <= '7'; }));
    return whole ? parseObjectHandle(text) : std::nullopt;
}

}  // namespace objects
