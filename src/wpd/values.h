// Reading one value out of a WPD values set (an object's properties, an event's
// parameters) into the program's own types. A null set, an absent key or a failed read
// reads as no value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wpd/platform.h"

namespace wpd {

// A string value as UTF-8; empty when there is none.
std::string readStringValue(IPortableDeviceValues* values, const PROPERTYKEY& key);

// An unsigned 64-bit value; nothing when there is none.
std::optional<std::uint64_t> readUnsignedLargeValue(IPortableDeviceValues* values, const PROPERTYKEY& key);

// An unsigned 32-bit value; nothing when there is none.
std::optional<std::uint32_t> readUnsignedValue(IPortableDeviceValues* values, const PROPERTYKEY& key);

// A GUID value; nothing when there is none.
std::optional<GUID> readGuidValue(IPortableDeviceValues* values, const PROPERTYKEY& key);

// The VT_UI4 elements of a propvariant collection held under the key (an event's PTP
// parameters), in order; elements of another type are left out, and no collection reads as
// none.
std::vector<std::uint32_t> readU32List(IPortableDeviceValues* values, const PROPERTYKEY& key);

// The PTP event code of an MTP vendor extended event: WPD hands on the events it does not
// turn into its own as WPD_EVENT_MTP_VENDOR_EXTENDED_EVENTS with the code in the upper 16
// bits of Data1. Nothing for any other GUID.
std::optional<std::uint16_t> vendorEventCode(const GUID& eventId);

}  // namespace wpd
