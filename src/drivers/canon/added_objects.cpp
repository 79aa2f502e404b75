/*
 * Reads the length-prefixed records of Canon event data and collects the objects they announce.
 * The walk checks a record's size before cutting it out, and a layout table then tells where that
 * record's fields sit, so field reads stay inside the record.
 */
#include "drivers/canon/added_objects.h"

#include <cstddef>

#include "drivers/canon/ptp_codes.h"
#include "wpd/ptp_codes.h"

namespace drivers {
namespace {

// Where the fields sit, from the start of the record.
struct RecordLayout {
    std::uint32_t code;
    std::size_t sizeWidth;  // 4 or 8 bytes at 0x1C
    std::size_t nameAt;
};

constexpr RecordLayout kLayouts[] = {
    {ptp::kCanonEventObjectAddedEx, 4, 0x28},
    {ptp::kCanonEventObjectAddedEx64, 8, 0x2C},
};

constexpr std::size_t kHandleAt = 0x08;
constexpr std::size_t kFormatAt = 0x10;
constexpr std::size_t kSizeAt = 0x1C;

std::uint64_t little(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    // Goes from the highest byte down: 08 00 00 00 gives 8.
    for (std::size_t i = width; i-- > 0;) value = value << 8 | bytes[at + i];
    return value;
}

// The camera writes ASCII; any byte above it is taken as Latin-1, so the name is always UTF-8.
std::string fileName(std::span<const std::uint8_t> chars) {
    std::string name;
    for (std::uint8_t c : chars) {
        if (c == 0) break;
        if (c < 0x80) {
            name += static_cast<char>(c);
        } else {
            // Two UTF-8 bytes hold the character: 0xE9 becomes 0xC3 0xA9.
            name += static_cast<char>(0xC0 | c >> 6);
            name += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return name;
}

}  // namespace

bool canonEventsIdle(std::span<const std::uint8_t> eventData) {
    return eventData.size() >= 8 && little(eventData, 0, 4) == 8 && little(eventData, 4, 4) == 0;
}

std::vector<CanonAddedObject> canonAddedObjects(std::span<const std::uint8_t> eventData) {
    std::vector<CanonAddedObject> added;
    std::size_t at = 0;
    // at never passes the end, because a size larger than the rest stops the loop, so this
    // subtraction cannot wrap.
    while (eventData.size() - at >= 8) {
        const auto size = static_cast<std::size_t>(little(eventData, at, 4));
        const auto code = static_cast<std::uint32_t>(little(eventData, at + 4, 4));
        if ((size == 8 && code == 0) || size < 8 || size > eventData.size() - at) break;
        const std::span<const std::uint8_t> record = eventData.subspan(at, size);
        at += size;
        for (const RecordLayout& layout : kLayouts) {
            // Needs at least one byte of name: with nameAt 0x28 a 40-byte record is skipped and a
            // 41-byte one is read. The handle, format and size all lie before nameAt, so this
            // check covers them too.
            if (code != layout.code || record.size() <= layout.nameAt) continue;
            if (little(record, kFormatAt, 2) == ptp::kFormatAssociation) continue;
            CanonAddedObject object;
            object.handle = static_cast<std::uint32_t>(little(record, kHandleAt, 4));
            object.size = little(record, kSizeAt, layout.sizeWidth);
            object.name = fileName(record.subspan(layout.nameAt));
            added.push_back(std::move(object));
        }
    }
    return added;
}

}  // namespace drivers
