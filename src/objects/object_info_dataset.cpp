/*
 * Reads a few fields at fixed offsets of a little-endian dataset, plus the file name, whose length
 * the dataset itself gives. Both size checks come before any field is read, as little() does not
 * check bounds.
 */
#include "objects/object_info_dataset.h"

#include <cstddef>

#include "wpd/text.h"

namespace objects {
namespace {

constexpr std::size_t kFormatAt = 4;
constexpr std::size_t kSizeAt = 8;
constexpr std::size_t kParentAt = 38;
constexpr std::size_t kFileNameAt = 52;  // a PTP string: u8 characters (NUL included), UCS-2LE

// Goes from the last byte to the first: 01 38 gives 0x38, then 0x3801. The width may be at most 4.
std::uint32_t little(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = value << 8 | bytes[at + i];
    return value;
}

}  // namespace

std::optional<ObjectInfoSummary> readObjectInfo(std::span<const std::uint8_t> dataset) {
    if (dataset.size() <= kFileNameAt) return std::nullopt;
    const std::size_t chars = dataset[kFileNameAt];
    // A count of 13 needs 52 + 1 + 26 = 79 bytes.
    if (dataset.size() < kFileNameAt + 1 + 2 * chars) return std::nullopt;
    ObjectInfoSummary info;
    info.format = static_cast<std::uint16_t>(little(dataset, kFormatAt, 2));
    info.size = little(dataset, kSizeAt, 4);
    info.parent = little(dataset, kParentAt, 4);
    std::wstring name;
    for (std::size_t i = 0; i < chars; ++i) {
        const auto unit = static_cast<wchar_t>(little(dataset, kFileNameAt + 1 + 2 * i, 2));
        // The name ends at the first NUL, even when the count goes further.
        if (unit == 0) break;
        name += unit;
    }
    info.name = wpd::toUtf8(name.c_str());
    return info;
}

}  // namespace objects
