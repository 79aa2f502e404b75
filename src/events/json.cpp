/*
 * Each formatter builds a new string from its argument alone and shares nothing but constant
 * tables, so threads may call them at the same time. The byte formatters fill a string sized
 * beforehand through a raw pointer, so the size formula and the number of writes must stay in
 * step.
 */
#include "events/json.h"

#include <charconv>

namespace events {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

template <class T>
std::string decimal(T value) {
    // The longest 64-bit value takes 20 characters, so to_chars cannot run out of room and its
    // error code is not looked at.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string jsonQuote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative without the cast and
        // be escaped as a control character.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (byte < 0x20) {
                    const char escape[] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
                    out.append(escape, sizeof escape);
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string hex32(std::uint32_t value) {
    std::string out = "0x00000000";
    // Fills from the right: 0x1F puts f at index 9 and 1 at index 8, and the zeros before them
    // stay.
    for (std::size_t i = out.size(); value != 0; value >>= 4) out[--i] = kHexDigits[value & 0xF];
    return out;
}

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string out(bytes.size() * 2, '\0');
    char* p = out.data();
    for (const std::uint8_t byte : bytes) {
        *p++ = kHexDigits[byte >> 4];
        *p++ = kHexDigits[byte & 0xF];
    }
    return out;
}

std::string base64(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Four characters per started group of three: 4 bytes give (4 + 2) / 3 * 4 = 8. The '=' fill
    // leaves the padding already in place.
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    char* p = out.data();
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        *p++ = kAlphabet[v >> 18];
        *p++ = kAlphabet[(v >> 12) & 0x3F];
        *p++ = kAlphabet[(v >> 6) & 0x3F];
        *p++ = kAlphabet[v & 0x3F];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        // A lone byte 0x4D gives v = 0x4D0000, indexes 19 and 16, so TQ==.
        const std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16 | (two ? bytes[i + 1] << 8 : 0);
        *p++ = kAlphabet[v >> 18];
        *p++ = kAlphabet[(v >> 12) & 0x3F];
        if (two) *p = kAlphabet[(v >> 6) & 0x3F];
    }
    return out;
}

std::string decimalI32(std::int32_t value) { return decimal(value); }
std::string decimalU32(std::uint32_t value) { return decimal(value); }
std::string decimalU64(std::uint64_t value) { return decimal(value); }

}  // namespace events
