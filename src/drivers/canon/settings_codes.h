// The codes of an EOS body's exposure settings, its property writes and its focus answer,
// named once: the Canon driver reads and writes them, and the simulated Canon answers with
// them.
#pragma once

#include <cstdint>

namespace ptp {

// SetDevicePropValueEx: one data-out phase, u32 length (12), u32 property, value in 4 bytes.
inline constexpr std::uint16_t kOpCanonSetDevicePropValueEx = 0x9110;

// GetEvent record: a property's allowed values (u32 property, u32 list type, u32 count, values).
inline constexpr std::uint32_t kCanonEventAvailListChanged = 0xC18A;
inline constexpr std::uint32_t kCanonListTypeIntegers = 3;

// Properties.
inline constexpr std::uint32_t kCanonPropAperture = 0xD101;
inline constexpr std::uint32_t kCanonPropShutterSpeed = 0xD102;
inline constexpr std::uint32_t kCanonPropIso = 0xD103;
inline constexpr std::uint32_t kCanonPropExposureCompensation = 0xD104;
inline constexpr std::uint32_t kCanonPropWhiteBalance = 0xD109;
inline constexpr std::uint32_t kCanonPropBatteryPower = 0xD111;

// RemoteReleaseOn's parameter for the half press, which focuses, and the answer of a body
// that could not focus.
inline constexpr std::uint32_t kCanonHalfPress = 1;
inline constexpr std::uint16_t kRcCanonNoFocus = 0xA008;

}  // namespace ptp
