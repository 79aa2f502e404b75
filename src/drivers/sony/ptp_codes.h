// The codes of Sony's own PTP operations, properties and controls, named once: the Sony
// driver sends them, and the simulated Sony answers with them.
#pragma once

#include <cstdint>

namespace ptp {

// PC-remote ("SDIO") operations.
inline constexpr std::uint16_t kOpSonyConnect = 0x9201;
inline constexpr std::uint16_t kOpSonyGetExtDeviceInfo = 0x9202;
inline constexpr std::uint16_t kOpSonySetExtDevicePropValue = 0x9205;
inline constexpr std::uint16_t kOpSonyControlDevice = 0x9207;
inline constexpr std::uint16_t kOpSonyGetAllExtDevicePropInfo = 0x9209;

// The handle of the shot waiting in camera memory.
inline constexpr std::uint32_t kSonyShotHandle = 0xFFFFC001;
// The handle of the live view frame: GetObject on it gives the newest frame.
inline constexpr std::uint32_t kSonyLiveViewHandle = 0xFFFFC002;
// Device property: 0x8000 plus the number of shots waiting, or 0.
inline constexpr std::uint16_t kSonyPropObjectInMemory = 0xD215;
// Device property: whose controls have priority, 1 the application's (PC remote), 0 the
// camera's own.
inline constexpr std::uint16_t kSonyPropPriorityMode = 0xD25A;
// Button controls of ControlDevice; their value is 2 = press, 1 = release.
inline constexpr std::uint16_t kSonyControlAutoFocus = 0xD2C1;
inline constexpr std::uint16_t kSonyControlCapture = 0xD2C2;
// GetAllExtDevicePropInfo of newer bodies may follow a property's enumeration with a second
// list; what follows is that list's count when it is below this, else the next property.
inline constexpr std::uint16_t kSonySecondListBelow = 0x200;

}  // namespace ptp
