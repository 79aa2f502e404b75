// PTP object handles as the host writes them in item_id.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace objects {

// An unsigned integer with automatic base, read the way C's strtoul reads it: leading white
// space, an optional sign, 0x/0X for hexadecimal, a leading 0 for octal, else decimal,
// stopping at the first character that is no digit of the base. A minus sign negates modulo
// 2^32 (-1 is 0xFFFFFFFF). No digit at all, or a value above 0xFFFFFFFF, is no handle.
std::optional<std::uint32_t> parseObjectHandle(std::string_view text);

// A handle that is the whole text, with nothing before or after its digits: decimal (26),
// hexadecimal (0x1a, 0X0000001A) or octal (032), as parseObjectHandle reads it.
std::optional<std::uint32_t> parseWholeObjectHandle(std::string_view text);

}  // namespace objects
