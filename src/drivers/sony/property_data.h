// Reading a Sony body's device property data (GetAllExtDevicePropInfo, 0x9209): the current
// value of one property, such as ObjectInMemory (0xD215), which counts the shots waiting in
// camera memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace drivers {

// The current value of the property `code`, for properties of an integer type up to 64 bits;
// nullopt when the data do not hold it or cannot be read up to it. The data are
// `u32 count; u32 0;` and then `count` records: u16 code, u16 data type, u8 get/set,
// u8 enabled, the default and the current value, u8 form flag and the form (range: minimum,
// maximum, step; enumeration: u16 n and n values, which bodies from 2024 may follow with a
// second such list).
std::optional<std::uint64_t> sonyPropertyValue(std::span<const std::uint8_t> data, std::uint16_t code);

// How many shots wait in camera memory by the data of one poll; nullopt when the data do
// not say.
std::optional<std::uint32_t> sonyShotsWaiting(std::span<const std::uint8_t> data);

}  // namespace drivers
