// Value formats of event line bodies: JSON string literals, hex codes, hex data and
// decimal numbers. All of them are pure and cannot fail.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace events {

// The text as a JSON string literal, quotes included. Tab, line feed, carriage return,
// double quote and backslash get their two-character escapes, every other byte below 0x20
// becomes \u00XX (lowercase hex); all bytes from 0x20 up, 0x7F and UTF-8 included, pass
// unchanged.
std::string jsonQuote(std::string_view text);

// "0x" and exactly 8 lowercase hex digits of the 32-bit pattern. HRESULTs are passed
// as they are: a negative one shows its two's complement form (0x80004005).
std::string hex32(std::uint32_t value);

// Two lowercase hex digits per byte, no separators. Sized once up front, so it is cheap
// for multi-megabyte payloads.
std::string hexBytes(std::span<const std::uint8_t> bytes);

// Standard base64 (RFC 4648, with '=' padding, no line breaks), sized once up front.
std::string base64(std::span<const std::uint8_t> bytes);

// Plain decimal text in the three widths the lines use. Separate names keep the width
// explicit at the call site (and spare callers overload ambiguities between long,
// unsigned long and the fixed-width types).
std::string decimalI32(std::int32_t value);
std::string decimalU32(std::uint32_t value);
std::string decimalU64(std::uint64_t value);

}  // namespace events
