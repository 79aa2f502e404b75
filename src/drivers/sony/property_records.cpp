/*
 * Walks the property data front to back with one reader and turns each record into a
 * SonyPropertyRecord. Records carry no length, so every value has to be read, wanted or not, for
 * the next record to start at the right byte.
 */
#include "drivers/sony/property_records.h"

#include "drivers/sony/ptp_codes.h"
#include "wpd/ptp_codes.h"
#include "wpd/ptp_data.h"

namespace drivers {
namespace {

// The most values of a range taken as allowed values.
constexpr std::size_t kMaxRangeValues = 1024;

std::vector<std::int64_t> readList(ptp::DataReader& in, std::uint16_t type) {
    std::vector<std::int64_t> values;
    const std::uint16_t n = in.u16();
    for (std::uint16_t i = 0; i < n && in.ok(); ++i) {
        if (const std::optional<std::int64_t> v = in.value(type)) values.push_back(*v);
    }
    return values;
}

std::optional<std::uint16_t> peek16(std::span<const std::uint8_t> data, std::size_t at) {
    if (data.size() < at + 2) return std::nullopt;
    return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

}  // namespace

std::vector<SonyPropertyRecord> sonyPropertyRecords(std::span<const std::uint8_t> data) {
    std::vector<SonyPropertyRecord> records;
    ptp::DataReader in(data);
    const std::uint32_t count = in.u32();
    in.u32();
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        SonyPropertyRecord record;
        record.code = in.u16();
        record.type = in.u16();
        record.settable = in.u8() == 1;
        in.u8();                // enabled
        in.value(record.type);  // default
        const std::optional<std::int64_t> current = in.value(record.type);
        const std::uint8_t form = in.u8();
        if (form == ptp::kFormRange) {
            const std::optional<std::int64_t> low = in.value(record.type);
            const std::optional<std::int64_t> high = in.value(record.type);
            const std::optional<std::int64_t> step = in.value(record.type);
            if (low && high) record.range = SonyPropertyRecord::Range{*low, *high};
            if (low && high && step && *step > 0) {
                // Low 100, high 500 and step 200 give 100, 300, 500. A range with more values than
                // the cap keeps its lowest ones, while record.range still holds both ends.
                for (std::int64_t v = *low; v <= *high && record.allowed.size() < kMaxRangeValues; v += *step) {
                    record.allowed.push_back(v);
                }
            }
        } else if (form == ptp::kFormEnumeration) {
            record.allowed = readList(in, record.type);
            // Looks ahead without moving the reader: 12 is below 0x200, so a second list follows
            // and is read only to get past it, while 0x5007 is the next property's code.
            const std::optional<std::uint16_t> next = peek16(data, in.offset());
            if (i + 1 < count && next && *next < ptp::kSonySecondListBelow) readList(in, record.type);
        }
        // A record cut short is dropped whole; those before it are kept.
        if (!in.ok()) break;
        // Without a numeric current value the record is left out, but the walk goes on.
        if (current) {
            record.current = *current;
            records.push_back(std::move(record));
        }
    }
    return records;
}

}  // namespace drivers
