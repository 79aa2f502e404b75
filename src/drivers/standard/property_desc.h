// A standard device property description (GetDevicePropDesc, 0x1014): the property's type,
// its current value and the values it allows now.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace drivers {

struct PropertyDesc {
    std::uint16_t code = 0;
    std::uint16_t type = 0;
    bool settable = false;
    std::int64_t current = 0;
    // In the camera's order: an enumeration as listed, a range from its minimum up by its
    // step (at most kMaxRangeValues of them); empty for a property without a form.
    std::vector<std::int64_t> allowed;
};

inline constexpr std::size_t kMaxRangeValues = 1024;

// u16 code, u16 type, u8 get/set, the factory default and the current value in the type's
// width, u8 form (0 none, 1 range: minimum, maximum, step; 2 enumeration: u16 count and the
// values). Nothing for a dataset that is cut short or of a type that is no integer.
std::optional<PropertyDesc> readPropertyDesc(std::span<const std::uint8_t> dataset);

}  // namespace drivers
