/*
 * Finds where the JPEG starts in a Nikon live view frame by searching for its first three bytes.
 */
#include "drivers/nikon/live_view.h"

#include <algorithm>

namespace drivers::nikon {

std::optional<std::span<const std::uint8_t>> liveViewJpeg(std::span<const std::uint8_t> data) {
    constexpr std::uint8_t kStart[] = {0xFF, 0xD8, 0xFF};
    // Keeps the subtraction below from wrapping round on short data.
    if (data.size() < std::size(kStart)) return std::nullopt;
    // The last offset is included, so a 1024-byte header still fits.
    const std::size_t last = std::min(kLiveViewHeaderWindow, data.size() - std::size(kStart));
    for (std::size_t at = 0; at <= last; ++at) {
        if (std::equal(std::begin(kStart), std::end(kStart), data.begin() + static_cast<std::ptrdiff_t>(at))) {
            return data.subspan(at);
        }
    }
    return std::nullopt;
}

}  // namespace drivers::nikon
