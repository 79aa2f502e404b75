// The codes of Canon's own PTP operations and event records, named once: the Canon driver
// sends and reads them, and the simulated Canon answers with them.
#pragma once

#include <cstdint>

namespace ptp {

// EOS operations.
inline constexpr std::uint16_t kOpCanonSetRemoteMode = 0x9114;
inline constexpr std::uint16_t kOpCanonSetEventMode = 0x9115;
inline constexpr std::uint16_t kOpCanonGetEvent = 0x9116;
inline constexpr std::uint16_t kOpCanonRemoteReleaseOn = 0x9128;
inline constexpr std::uint16_t kOpCanonRemoteReleaseOff = 0x9129;
// Asks the body to tell the groups of its OLC info (a bit each) in OLCInfoChanged records.
inline constexpr std::uint16_t kOpCanonSetRequestOlcInfoGroup = 0x913D;
inline constexpr std::uint32_t kCanonOlcInfoAllGroups = 0x1FFF;
// Live view: the body kept awake, a frame (p1: the largest buffer the host takes); its
// properties are written with SetDevicePropValueEx (drivers/canon/settings_codes.h).
inline constexpr std::uint16_t kOpCanonKeepDeviceOn = 0x911D;
inline constexpr std::uint16_t kOpCanonGetViewFinderData = 0x9153;

// Properties of the live view.
inline constexpr std::uint32_t kCanonPropEvfOutputDevice = 0xD1B0;  // bits: 1 rear screen, 2 PC
inline constexpr std::uint32_t kCanonPropEvfMode = 0xD1B1;
inline constexpr std::uint32_t kCanonEvfOutputPc = 2;

// Response codes.
inline constexpr std::uint16_t kRcCanonObjectNotReady = 0xA102;  // busy for a moment

// Records of the GetEvent data.
inline constexpr std::uint32_t kCanonEventObjectAddedEx = 0xC181;
inline constexpr std::uint32_t kCanonEventObjectAddedEx64 = 0xC1A7;
inline constexpr std::uint32_t kCanonEventPropValueChanged = 0xC189;
// u32 length, u16 mask of the groups it holds, u16, then each group's field in the order of
// its bit, each of the size the body's OLC version gives it.
inline constexpr std::uint32_t kCanonEventOlcInfoChanged = 0xC1A5;
inline constexpr std::uint16_t kCanonOlcFocusInfo = 0x0100;

// Properties the body tells of in PropValueChanged records: the layout version of its OLC
// records (a u32), and the focus points of its last autofocus (a structure of its own).
inline constexpr std::uint32_t kCanonPropOlcInfoVersion = 0xD199;
inline constexpr std::uint32_t kCanonPropFocusInfoEx = 0xD1D3;

}  // namespace ptp
