// The property records an EOS body puts in its event data (GetEvent): a property's new value
// (PropValueChanged, 0xC189) and its allowed values (AvailListChanged, 0xC18A).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace drivers {

struct CanonPropertyRecord {
    std::uint32_t property = 0;
    bool isList = false;                // an allowed list, not a value
    std::uint32_t value = 0;            // the value's 4-byte slot (a longer value: its first 4 bytes)
    std::vector<std::int64_t> allowed;  // the list's values, each in its 4-byte slot
};

// In the order of their records; the records are read as canonAddedObjects reads them
// (drivers/canon/added_objects.h). A list of another type than integers, and a record too
// short for what it announces, is left out.
std::vector<CanonPropertyRecord> canonPropertyRecords(std::span<const std::uint8_t> eventData);

}  // namespace drivers
