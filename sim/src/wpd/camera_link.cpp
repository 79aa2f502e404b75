#include "wpd/camera_link.h"

#include <algorithm>

#include "wpd/event_hub.h"

namespace sim::detail {

std::optional<ReplyScript> takeScript(DeviceState& device, std::uint16_t opcode) {
    std::lock_guard lock(WorldState::get().mutex);
    auto it = std::find_if(device.scripts.begin(), device.scripts.end(),
                           [&](const ReplyScript& s) { return s.opcode == opcode; });
    std::optional<ReplyScript> script;
    if (it != device.scripts.end()) {
        script.emplace(std::move(*it));
        device.scripts.erase(it);
    }
    return script;
}

PtpOutcome runOnCamera(DeviceState& device, const PtpOperation& op) {
    SideEffects effects;
    PtpOutcome outcome;
    {
        std::lock_guard lock(WorldState::get().mutex);
        outcome = device.camera->execute(op, effects);
    }
    for (const auto& event : effects.events) EventHub::get().post(device.serial, device.id, event.spec, event.params);
    return outcome;
}

}  // namespace sim::detail
