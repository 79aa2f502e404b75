// One open WPD session on a device, shared by the device object and the content, properties,
// resources and streams obtained through it.
#pragma once

#include <atomic>
#include <memory>

#include "world/world_state.h"

namespace sim::detail {

// HRESULTs of the WPD family that the platform answers with.
constexpr HRESULT kDeviceAlreadyOpened = static_cast<HRESULT>(0x802A0001u);
constexpr HRESULT kDeviceNotConnected = HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);
constexpr HRESULT kObjectNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
constexpr HRESULT kNotSupported = HRESULT_FROM_WIN32(50);        // ERROR_NOT_SUPPORTED
constexpr HRESULT kDirectoryNotEmpty = HRESULT_FROM_WIN32(145);  // ERROR_DIR_NOT_EMPTY

struct Session {
    explicit Session(std::shared_ptr<DeviceState> d) : device(std::move(d)) {}
    std::shared_ptr<DeviceState> device;
    std::atomic<bool> open{true};
};

// The frame of one call on a device interface: the fault check, the device's call delay,
// the session check, and the trace entry recorded when the call ends.
class DeviceCall {
public:
    DeviceCall(std::shared_ptr<Session> session, const char* traceName);

    // The injected fault, or the session's state (closed, device unplugged), or S_OK. The
    // qualified name counts the call a second time (SendCommand:<command id>).
    HRESULT begin(const char* faultName, const std::string& qualified = {});

    TraceEntry& entry() { return entry_; }
    Session* session() const { return session_.get(); }
    DeviceState& device() const { return *session_->device; }

    // Records the trace entry with the result (when there is a device) and returns hr.
    HRESULT finish(HRESULT hr);

private:
    std::shared_ptr<Session> session_;
    TraceEntry entry_;
};

// The device's settings, read under the world's lock.
DeviceSettings settingsOf(const DeviceState& device);

}  // namespace sim::detail
