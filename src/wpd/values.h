// Reading one value out of a WPD values set (an object's properties, an event's
// parameters) into the program's own types. A null set, an absent key or a failed read
// reads as no value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "wpd/platform.h"

namespace wpd {

// A string value as UTF-8; empty when there is none.
std::string readStringValue(IPortableDeviceValues* values, const PROPERTYKEY& key);

// An unsigned 64-bit value; nothing when there is none.
std::optional<std::uint64_t> readUnsignedLargeValue(IPortableDeviceValues* values, const PROPERTYKEY& key);

}  // namespace wpd
