/*
 * Walks the length-prefixed records of an EOS body's event data, keeping those that carry a
 * property's value or its integer choices. A reader confined to one record's bytes reads its
 * payload, so a short record cannot take bytes from the next.
 */
#include "drivers/canon/property_records.h"

#include "drivers/canon/ptp_codes.h"
#include "drivers/canon/settings_codes.h"
#include "wpd/ptp_data.h"

namespace drivers {
namespace {

constexpr std::size_t kHeader = 8;
// A list's values, each a 4-byte slot, are at most this many.
constexpr std::uint32_t kMaxListValues = 1024;

}  // namespace

std::vector<CanonPropertyRecord> canonPropertyRecords(std::span<const std::uint8_t> eventData) {
    std::vector<CanonPropertyRecord> records;
    std::size_t at = 0;
    while (eventData.size() - at >= kHeader) {
        ptp::DataReader head(eventData.subspan(at, kHeader));
        const std::uint32_t size = head.u32();
        const std::uint32_t code = head.u32();
        // A bare header with code 0 ends the data. A length under 8 or past the bytes left also
        // stops the walk, since the next record could not be found; the records read so far are
        // kept.
        if ((size == kHeader && code == 0) || size < kHeader || size > eventData.size() - at) break;
        ptp::DataReader body(eventData.subspan(at + kHeader, size - kHeader));
        at += size;
        CanonPropertyRecord record;
        record.property = body.u32();
        if (code == ptp::kCanonEventPropValueChanged) {
            record.value = body.u32();
        } else if (code == ptp::kCanonEventAvailListChanged) {
            record.isList = true;
            const std::uint32_t type = body.u32();
            const std::uint32_t count = body.u32();
            if (type != ptp::kCanonListTypeIntegers || count > kMaxListValues) continue;
            for (std::uint32_t i = 0; i < count && body.ok(); ++i) record.allowed.push_back(body.u32());
        } else {
            continue;
        }
        if (body.ok()) records.push_back(std::move(record));
    }
    return records;
}

}  // namespace drivers
