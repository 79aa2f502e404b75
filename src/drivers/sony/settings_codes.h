// The codes of a Sony body's exposure settings and focus indication, named once: the Sony
// driver reads and writes them, and the simulated Sony answers with them. FNumber (0x5007),
// ExposureBiasCompensation (0x5010) and WhiteBalance (0x5005) keep their standard codes.
#pragma once

#include <cstdint>

namespace ptp {

inline constexpr std::uint16_t kSonyPropShutterSpeed = 0xD20D;
inline constexpr std::uint16_t kSonyPropIso = 0xD21E;
// Focus indication: 2 (or 6, continuous AF) when focused, 3 (or 7) when it could not focus.
inline constexpr std::uint16_t kSonyPropFocusIndication = 0xD213;
inline constexpr std::uint16_t kSonyFocusFound = 2;
inline constexpr std::uint16_t kSonyFocusFoundContinuous = 6;
inline constexpr std::uint16_t kSonyFocusNotFound = 3;
inline constexpr std::uint16_t kSonyFocusNotFoundContinuous = 7;

// GetAllExtDevicePropInfo's parameter for the properties changed since the last read only.
inline constexpr std::uint32_t kSonyChangedPropertiesOnly = 1;

// The event that tells a device property changed (parameter: the property).
inline constexpr std::uint16_t kSonyEventPropertyChanged = 0xC203;

// White balance codes beyond the standard's.
inline constexpr std::uint16_t kSonyWhiteBalanceFluorescentWarm = 0x8001;
inline constexpr std::uint16_t kSonyWhiteBalanceFluorescentCool = 0x8002;
inline constexpr std::uint16_t kSonyWhiteBalanceFluorescentDay = 0x8003;
inline constexpr std::uint16_t kSonyWhiteBalanceFluorescentDaylight = 0x8004;
inline constexpr std::uint16_t kSonyWhiteBalanceCloudy = 0x8010;
inline constexpr std::uint16_t kSonyWhiteBalanceShade = 0x8011;
inline constexpr std::uint16_t kSonyWhiteBalanceKelvin = 0x8012;
inline constexpr std::uint16_t kSonyWhiteBalanceCustom1 = 0x8020;
inline constexpr std::uint16_t kSonyWhiteBalanceCustom2 = 0x8021;
inline constexpr std::uint16_t kSonyWhiteBalanceCustom3 = 0x8022;
inline constexpr std::uint16_t kSonyWhiteBalanceCustom = 0x8023;
inline constexpr std::uint16_t kSonyWhiteBalanceUnderwaterAuto = 0x8030;

// ISO: the number in bits 0 to 23 (0xFFFFFF auto); the bits above are modes. With this in
// them the value is still the ISO of its low bits (an extended ISO).
inline constexpr std::uint32_t kSonyIsoExtended = 0x10000000;

}  // namespace ptp
