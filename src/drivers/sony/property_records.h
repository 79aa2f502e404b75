// Every record of a Sony body's device property data (GetAllExtDevicePropInfo, 0x9209),
// as property_data.h reads them: the property's type, current value and allowed values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace drivers {

struct SonyPropertyRecord {
    std::uint16_t code = 0;
    std::uint16_t type = 0;
    bool settable = false;
    std::int64_t current = 0;
    // An enumeration as listed (its first list when a body gives two), a range from its
    // minimum up by its step (at most 1,024 values); empty without a form.
    std::vector<std::int64_t> allowed;
    // A range form as the camera gave it.
    struct Range {
        std::int64_t low = 0;
        std::int64_t high = 0;
    };
    std::optional<Range> range;
};

// The records of integer types, in order, up to the first that cannot be read.
std::vector<SonyPropertyRecord> sonyPropertyRecords(std::span<const std::uint8_t> data);

}  // namespace drivers
