/*
 * Carries operations to a device's camera and keeps track of whether it is in the middle of a data
 * phase. The functions here take the world's lock themselves, so they must be called without it.
 */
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

std::optional<std::uint16_t> admitOperation(DeviceState& device, std::uint16_t opcode, const void* transaction) {
    std::lock_guard lock(WorldState::get().mutex);
    std::optional<std::uint16_t> answer;
    for (DeviceState::AnswerRule& rule : device.answerRules) {
        if (rule.opcode != opcode) continue;
        // Counted even when an earlier rule has already answered, so overlapping rules keep their
        // own counts; the first one due wins.
        ++rule.seen;
        const bool due = rule.continuing ? rule.seen >= rule.occurrence : rule.seen == rule.occurrence;
        if (due && !answer) answer = rule.responseCode;
    }
    std::erase_if(device.answerRules,
                  [](const DeviceState::AnswerRule& rule) { return !rule.continuing && rule.seen >= rule.occurrence; });
    // Busy outranks a rule's answer, yet the operation has been counted above.
    if (device.openTransaction != nullptr) return ptp::kRcDeviceBusy;
    // Opened even when a rule answers, so the caller still owes endTransaction.
    if (transaction != nullptr) device.openTransaction = transaction;
    return answer;
}

void endTransaction(DeviceState& device, const void* transaction) {
    std::lock_guard lock(WorldState::get().mutex);
    // The comparison keeps the end of a refused transaction from freeing the camera from the one
    // it is in.
    if (device.openTransaction == transaction) device.openTransaction = nullptr;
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
