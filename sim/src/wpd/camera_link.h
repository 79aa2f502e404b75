// The driver's way to the virtual camera behind a device.
#pragma once

#include <optional>

#include "cameras/camera.h"
#include "world/world_state.h"

namespace sim::detail {

// The first script queued for this opcode, taken off the queue.
std::optional<ReplyScript> takeScript(DeviceState& device, std::uint16_t opcode);

// Runs the operation on the camera under the world's lock, then fires the WPD events it set
// off (delivered on the event thread).
PtpOutcome runOnCamera(DeviceState& device, const PtpOperation& op);

}  // namespace sim::detail
