// A Sony body's live view: no start of its own beyond the PC-remote handshake; a frame is
// GetObject of 0xFFFFC002, whose header says where the JPEG is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "camera/driver.h"
#include "wpd/platform.h"

namespace drivers::sony {

// A frame; AccessDenied (polled faster than the camera makes frames), InvalidObjectHandle
// (no frame yet, right after the session starts) and DeviceBusy are no frame yet.
camera::Frame liveViewFrame(IPortableDevice* device);

// The JPEG of the frame data: u32 offset and u32 size of the JPEG first (then those of the
// focus information), the JPEG where they say. Never found by looking for its first bytes:
// the header may hold them too. Nothing when they point outside the data or at no JPEG.
std::optional<std::span<const std::uint8_t>> liveViewJpeg(std::span<const std::uint8_t> data);

}  // namespace drivers::sony
