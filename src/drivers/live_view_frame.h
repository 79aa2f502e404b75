// The end of every maker's live view fetch: once the camera has not answered "not ready",
// the frame is a failure or the JPEG the maker's framing holds in the data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "camera/driver.h"

namespace drivers {

// Finds the JPEG in a maker's frame data; nothing when the data holds none.
using FindJpeg = std::optional<std::span<const std::uint8_t>> (*)(std::span<const std::uint8_t>);

// `frame` carries the fetch's status: failed, it is a failed frame; otherwise a picture
// when the data holds a JPEG, and still no frame when it does not.
inline camera::Frame answeredFrame(camera::Frame frame, std::span<const std::uint8_t> data, FindJpeg findJpeg) {
    if (!frame.status.succeeded()) {
        frame.kind = camera::Frame::Kind::Failed;
        return frame;
    }
    if (const auto jpeg = findJpeg(data)) {
        frame.kind = camera::Frame::Kind::Picture;
        frame.jpeg.assign(jpeg->begin(), jpeg->end());
    }
    return frame;
}

}  // namespace drivers
