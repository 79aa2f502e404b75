// A Nikon body's live view frame: the body's header, then one JPEG. The header's length
// differs by generation: 64, 128 or 384 bytes before GetLiveViewImg's JPEG (DSLRs), 512 or
// 1024 before GetLiveViewImageEx's (Z bodies).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace drivers::nikon {

// The longest header a JPEG may follow.
inline constexpr std::size_t kLiveViewHeaderWindow = 1024;

// The JPEG, found by its start (SOI, FF D8, and the next marker's FF) at the first offset
// of at most kLiveViewHeaderWindow bytes where it stands; nothing when it is not there.
std::optional<std::span<const std::uint8_t>> liveViewJpeg(std::span<const std::uint8_t> data);

}  // namespace drivers::nikon
