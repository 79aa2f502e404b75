// A Canon EOS body's live view: EVFMode and EVFOutputDevice written with
// SetDevicePropValueEx to start and stop it, GetViewFinderData for a frame, KeepDeviceOn
// now and then while it streams.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "camera/driver.h"
#include "wpd/platform.h"

namespace drivers::canon {

class LiveView {
public:
    wpd::PtpResult start(IPortableDevice* device);
    // A frame; ObjectNotReady and DeviceBusy are no frame yet.
    camera::Frame frame(IPortableDevice* device);
    void stop(IPortableDevice* device);
    // Started and not stopped since: the camera streams to the PC.
    bool on() const { return on_; }
    // The session ended: nothing streams any more.
    void forget() { on_ = false; }

private:
    std::chrono::steady_clock::time_point keepOnDue_{};
    bool on_ = false;
};

// The JPEG among a frame's records (u32 length with its header, u32 type, payload): the
// first record of type 1 or 11; nothing when there is none or the records do not add up.
std::optional<std::span<const std::uint8_t>> viewFinderJpeg(std::span<const std::uint8_t> data);

}  // namespace drivers::canon
