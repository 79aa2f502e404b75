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

// An operation arrives at the camera. The camera answers it at once, without serving it and
// with no data phase, when it is in the middle of another data phase (DeviceBusy) or an
// answer rule of the world says so: that answer's response code. Otherwise nullopt: the
// camera serves it. An operation with a data phase (`transaction` not null) puts the camera
// in the middle of it, unless it is busy with another, until endTransaction.
std::optional<std::uint16_t> admitOperation(DeviceState& device, std::uint16_t opcode, const void* transaction);
// The transaction's end has come (or its session has gone): the camera takes operations
// again.
void endTransaction(DeviceState& device, const void* transaction);

}  // namespace sim::detail
