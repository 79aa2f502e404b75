// PTP operation, response and format codes the virtual cameras speak.
#pragma once

#include <cstdint>

namespace sim::ptp {

// Standard operations.
constexpr std::uint16_t kOpGetDeviceInfo = 0x1001;
constexpr std::uint16_t kOpGetObjectInfo = 0x1008;
constexpr std::uint16_t kOpGetObject = 0x1009;
constexpr std::uint16_t kOpDeleteObject = 0x100B;
constexpr std::uint16_t kOpInitiateCapture = 0x100E;

// Canon EOS operations.
constexpr std::uint16_t kOpCanonSetRemoteMode = 0x9114;
constexpr std::uint16_t kOpCanonSetEventMode = 0x9115;
constexpr std::uint16_t kOpCanonGetEvent = 0x9116;
constexpr std::uint16_t kOpCanonRemoteReleaseOn = 0x9128;
constexpr std::uint16_t kOpCanonRemoteReleaseOff = 0x9129;

// Sony PC-remote ("SDIO") operations.
constexpr std::uint16_t kOpSonyConnect = 0x9201;
constexpr std::uint16_t kOpSonyGetExtDeviceInfo = 0x9202;
constexpr std::uint16_t kOpSonySetExtDevicePropValue = 0x9205;
constexpr std::uint16_t kOpSonyControlDevice = 0x9207;
constexpr std::uint16_t kOpSonyGetAllExtDevicePropInfo = 0x9209;

// Nikon operations.
constexpr std::uint16_t kOpNikonDeviceReady = 0x90C8;
constexpr std::uint16_t kOpNikonInitiateCaptureRecInMedia = 0x9207;

// Response codes.
constexpr std::uint16_t kRcOk = 0x2001;
constexpr std::uint16_t kRcGeneralError = 0x2002;
constexpr std::uint16_t kRcOperationNotSupported = 0x2005;
constexpr std::uint16_t kRcInvalidObjectHandle = 0x2009;
constexpr std::uint16_t kRcDevicePropNotSupported = 0x200A;
constexpr std::uint16_t kRcInvalidDevicePropValue = 0x201C;
constexpr std::uint16_t kRcInvalidParameter = 0x201D;

// Object formats.
constexpr std::uint16_t kFormatAssociation = 0x3001;
constexpr std::uint16_t kFormatExifJpeg = 0x3801;
constexpr std::uint16_t kAssociationGenericFolder = 0x0001;

// Canon EOS event records.
constexpr std::uint32_t kCanonEventObjectAddedEx = 0xC181;
constexpr std::uint32_t kCanonEventPropValueChanged = 0xC189;

// Sony.
constexpr std::uint32_t kSonyShotHandle = 0xFFFFC001;
constexpr std::uint16_t kSonyPropObjectInMemory = 0xD215;
constexpr std::uint16_t kSonyControlAutoFocus = 0xD2C1;
constexpr std::uint16_t kSonyControlCapture = 0xD2C2;

// PTP data types.
constexpr std::uint16_t kTypeInt16 = 0x0003;
constexpr std::uint16_t kTypeUInt16 = 0x0004;
constexpr std::uint16_t kTypeUInt32 = 0x0006;

}  // namespace sim::ptp
