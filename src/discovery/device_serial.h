// The serial number a USB camera's WPD device id holds: the device interface path
// `\\?\usb#vid_04a9&pid_3218#ca0000000001#{6ac27878-…}` carries the device's instance id after
// its second `#`, which for a device with a USB serial number is that number.
#pragma once

#include <string>
#include <string_view>

namespace discovery {

// The instance part of a USB device id, in upper case (Windows keeps device instance ids in
// upper case; the interface path shows it in lower case); empty when the id is no USB device
// interface path or the part holds `&` (an instance id Windows made up for a device without a
// USB serial number).
std::string serialInDeviceId(std::string_view deviceId);

}  // namespace discovery
