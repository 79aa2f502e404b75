// The PTP operation and response codes of the standard, named once: the program sends and
// reads them, and the simulated cameras answer with them. The codes of a maker's own
// operations sit beside that maker's driver (drivers/<maker>/ptp_codes.h), shared the same
// way. Pure constants: this header needs nothing of the platform.
#pragma once

#include <cstdint>

namespace ptp {

// Standard operations.
inline constexpr std::uint16_t kOpGetDeviceInfo = 0x1001;
inline constexpr std::uint16_t kOpGetObjectInfo = 0x1008;
inline constexpr std::uint16_t kOpGetObject = 0x1009;
inline constexpr std::uint16_t kOpDeleteObject = 0x100B;
inline constexpr std::uint16_t kOpInitiateCapture = 0x100E;
// p1 handle, p2 offset, p3 the most bytes to send; the response's first parameter says how
// many it sent.
inline constexpr std::uint16_t kOpGetPartialObject = 0x101B;

// Response codes.
inline constexpr std::uint16_t kRcOk = 0x2001;
inline constexpr std::uint16_t kRcGeneralError = 0x2002;
inline constexpr std::uint16_t kRcOperationNotSupported = 0x2005;
inline constexpr std::uint16_t kRcInvalidObjectHandle = 0x2009;
inline constexpr std::uint16_t kRcDevicePropNotSupported = 0x200A;
inline constexpr std::uint16_t kRcAccessDenied = 0x200F;
inline constexpr std::uint16_t kRcDeviceBusy = 0x2019;
inline constexpr std::uint16_t kRcInvalidDevicePropValue = 0x201C;
inline constexpr std::uint16_t kRcInvalidParameter = 0x201D;

// Object formats.
inline constexpr std::uint16_t kFormatAssociation = 0x3001;  // a folder

}  // namespace ptp
