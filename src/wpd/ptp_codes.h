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
inline constexpr std::uint16_t kRcParameterNotSupported = 0x2006;
inline constexpr std::uint16_t kRcInvalidObjectHandle = 0x2009;
inline constexpr std::uint16_t kRcDevicePropNotSupported = 0x200A;
inline constexpr std::uint16_t kRcAccessDenied = 0x200F;
inline constexpr std::uint16_t kRcDeviceBusy = 0x2019;
inline constexpr std::uint16_t kRcInvalidDevicePropValue = 0x201C;
inline constexpr std::uint16_t kRcInvalidParameter = 0x201D;

// Object formats.
inline constexpr std::uint16_t kFormatAssociation = 0x3001;  // a folder

// Storage, objects and device properties.
inline constexpr std::uint16_t kOpGetStorageIDs = 0x1004;
inline constexpr std::uint16_t kOpGetObjectHandles = 0x1007;
inline constexpr std::uint16_t kOpGetDevicePropDesc = 0x1014;
inline constexpr std::uint16_t kOpGetDevicePropValue = 0x1015;
inline constexpr std::uint16_t kOpSetDevicePropValue = 0x1016;

// Events.
inline constexpr std::uint16_t kEventObjectAdded = 0x4002;
inline constexpr std::uint16_t kEventDevicePropChanged = 0x4006;

// Device properties.
inline constexpr std::uint16_t kPropBatteryLevel = 0x5001;
inline constexpr std::uint16_t kPropWhiteBalance = 0x5005;
inline constexpr std::uint16_t kPropFNumber = 0x5007;
inline constexpr std::uint16_t kPropExposureTime = 0x500D;
inline constexpr std::uint16_t kPropExposureIndex = 0x500F;
inline constexpr std::uint16_t kPropExposureBias = 0x5010;

// Data types of device property values.
inline constexpr std::uint16_t kTypeInt8 = 0x0001;
inline constexpr std::uint16_t kTypeUInt8 = 0x0002;
inline constexpr std::uint16_t kTypeInt16 = 0x0003;
inline constexpr std::uint16_t kTypeUInt16 = 0x0004;
inline constexpr std::uint16_t kTypeInt32 = 0x0005;
inline constexpr std::uint16_t kTypeUInt32 = 0x0006;
inline constexpr std::uint16_t kTypeInt64 = 0x0007;
inline constexpr std::uint16_t kTypeUInt64 = 0x0008;
inline constexpr std::uint16_t kTypeString = 0xFFFF;

// The form of a property description: its allowed values.
inline constexpr std::uint8_t kFormNone = 0;
inline constexpr std::uint8_t kFormRange = 1;
inline constexpr std::uint8_t kFormEnumeration = 2;

}  // namespace ptp
