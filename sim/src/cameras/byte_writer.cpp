/*
 * Holds the string writers, which append to the byte vector, and patchU32, which rewrites bytes in
 * place.
 */
#include "cameras/byte_writer.h"

#include <algorithm>

namespace sim::ptp {

ByteWriter& ByteWriter::ptpString(std::u16string_view text) {
    if (text.empty()) return u8(0);
    // A PTP string holds at most 255 characters including its NUL.
    const std::size_t n = std::min<std::size_t>(text.size(), 254);
    // The count includes the NUL: "AB" gives 3, A, B, 0, seven bytes.
    u8(static_cast<std::uint8_t>(n + 1));
    for (std::size_t i = 0; i < n; ++i) u16(text[i]);
    return u16(0);
}

ByteWriter& ByteWriter::cString(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return u8(0);
}

void ByteWriter::patchU32(std::size_t offset, std::uint32_t v) {
    // The four bytes must exist already.
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace sim::ptp
