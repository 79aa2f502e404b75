// The camera makers the bridge tells apart, by the USB vendor id inside a WPD device id: the
// one table of them (what is announced for each, and its driver), and the one place that
// picks a camera's driver. A new maker is its driver and one row of the table.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "camera/driver.h"

namespace drivers {

struct Maker {
    std::string_view idText;  // as it appears in a WPD device id, lower case
    std::int32_t vendorId;    // the USB vendor id announced to the host
    bool shutterOnCamera;     // announced as can_shutter_on_camera
    // The maker's own driver; null when the standard driver serves its cameras.
    std::unique_ptr<camera::Driver> (*makeDriver)();
};

// Every maker, in the order that decides when a device id carries several makers' ids: the
// first one's vendor id is announced, and its driver comes first.
std::span<const Maker> makers();

// What camera_attached announces for a device id (case-sensitive tests of idText): the
// first maker's vendor id, a trigger when any maker matched, and a shutter on the camera
// unless a maker that matched has none for remote use. No maker: 0, false, true.
struct Announcement {
    std::int32_t vendorId = 0;
    bool canTrigger = false;
    bool canShutterOnCamera = true;
};
Announcement announcementFor(std::string_view deviceId);

// The driver of the camera with this device id: its maker's own driver; the standard driver
// when no maker with a driver of its own matched. When several did, every one of their
// set-ups runs, in the table's order, and every other operation comes from the first that
// has it.
std::unique_ptr<camera::Driver> driverFor(std::string_view deviceId);

}  // namespace drivers
