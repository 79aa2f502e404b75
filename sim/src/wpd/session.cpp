/*
 * Frames one device call: the constructor stamps its name and start time, begin() decides whether
 * it may go on, and finish() files the entry under the device's id.
 */
#include "wpd/session.h"

#include <thread>

#include "core/faults.h"

namespace sim::detail {

DeviceSettings settingsOf(const DeviceState& device) {
    std::lock_guard lock(WorldState::get().mutex);
    return device.settings;
}

DeviceCall::DeviceCall(std::shared_ptr<Session> session, const char* traceName) : session_(std::move(session)) {
    entry_.call = traceName;
    entry_.began = std::chrono::steady_clock::now();
}

HRESULT DeviceCall::begin(const char* faultName, const std::string& qualified) {
    const HRESULT fault = qualified.empty() ? checkFault(faultName) : checkFault(faultName, qualified);
    if (fault != 0) return fault;
    if (!session_) return E_WPD_DEVICE_NOT_OPEN;
    const auto delay = settingsOf(*session_->device).callDelay;
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    // Checked after the sleep, so an unplug or a close during the delay still ends this call. When
    // both happened, the unplug is what gets reported.
    if (!session_->device->plugged.load()) return kDeviceNotConnected;
    if (!session_->open.load()) return E_WPD_DEVICE_NOT_OPEN;
    return S_OK;
}

HRESULT DeviceCall::finish(HRESULT hr) {
    entry_.result = hr;
    // The entry is moved out, so finish() belongs once at the end of a frame.
    if (session_) recordTrace(session_->device->id, std::move(entry_));
    return hr;
}

}  // namespace sim::detail
