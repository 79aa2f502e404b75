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
// The live view frame of newer bodies (the Z series): a longer header, then the JPEG.
inline constexpr std::uint16_t kOpNikonGetLiveViewImageEx = 0x9428;
// The body's own event queue: u16 count, then that many entries of {u16 event code, u32
// parameter}; each read empties it.
inline constexpr std::uint16_t kOpNikonGetEvent = 0x90C7;
// p1 0xFFFFFFFF: no autofocus; p2 0: onto the card.
inline constexpr std::uint16_t kOpNikonInitiateCaptureRecInMedia = 0x9207;

// Response codes.
inline constexpr std::uint16_t kRcNikonNotLiveView = 0xA00B;  // live view has stopped
// Busy answers of a body between two operations, besides DeviceBusy.
inline constexpr std::uint16_t kRcNikonInvalidStatus = 0xA004;
inline constexpr std::uint16_t kRcNikonBusyA207 = 0xA207;  // retried as busy by public PTP code, unnamed there

}  // namespace ptp
