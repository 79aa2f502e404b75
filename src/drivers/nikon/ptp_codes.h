// The codes of Nikon's own PTP operations and responses, named once: the Nikon driver sends
// and reads them, and the simulated Nikon answers with them.
#pragma once

#include <cstdint>

// DeviceReady and autofocus, which the standard driver sends to Nikon bodies too.
#include "drivers/standard/ptp_codes.h"

namespace ptp {

inline constexpr std::uint16_t kOpNikonStartLiveView = 0x9201;
inline constexpr std::uint16_t kOpNikonEndLiveView = 0x9202;
inline constexpr std::uint16_t kOpNikonGetLiveViewImg = 0x9203;
// p1 0xFFFFFFFF: no autofocus; p2 0: onto the card.
inline constexpr std::uint16_t kOpNikonInitiateCaptureRecInMedia = 0x9207;

// Response codes.
inline constexpr std::uint16_t kRcNikonNotLiveView = 0xA00B;  // live view has stopped

}  // namespace ptp
