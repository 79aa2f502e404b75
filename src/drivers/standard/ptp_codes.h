// Codes of the vendor extensions the standard driver speaks to besides the standard's own
// (chosen by the camera's maker, never by the opcode alone: a Nikon's DeviceInfo may report
// MTP's VendorExtensionID), named once: the standard driver sends them, and the virtual
// cameras answer with them.
#pragma once

#include <cstdint>

namespace ptp {

// VendorExtensionID of DeviceInfo (what the virtual cameras report).
inline constexpr std::uint32_t kVendorExtensionMicrosoft = 0x00000006;
inline constexpr std::uint32_t kVendorExtensionNikon = 0x0000000A;
inline constexpr std::uint32_t kVendorExtensionCanon = 0x0000000B;
inline constexpr std::uint32_t kVendorExtensionSony = 0x00000011;

// Nikon: autofocus, and the readiness poll that tells when it has ended.
inline constexpr std::uint16_t kOpNikonAfDrive = 0x90C1;
inline constexpr std::uint16_t kOpNikonDeviceReady = 0x90C8;
inline constexpr std::uint16_t kRcNikonOutOfFocus = 0xA002;

// Nikon's white balance codes beyond the standard's.
inline constexpr std::uint16_t kNikonWhiteBalanceCloudy = 0x8010;
inline constexpr std::uint16_t kNikonWhiteBalanceShade = 0x8011;
inline constexpr std::uint16_t kNikonWhiteBalanceKelvin = 0x8012;
inline constexpr std::uint16_t kNikonWhiteBalancePreset = 0x8013;

}  // namespace ptp
