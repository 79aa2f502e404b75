// The serial number a camera's WPD device id holds, as protocol 2's lines carry it.
#include <gtest/gtest.h>

#include <string>

#include "discovery/device_serial.h"

namespace {

TEST(DeviceSerial, TheUsbInstancePartInUpperCaseOrNone) {
    struct Case {
        const char* id;
        const char* serial;
    };
    const Case cases[] = {
        {R"(\\?\usb#vid_04a9&pid_3218#ca0000000001#{6ac27878-a6fa-4155-ba85-f98f491d4f33})", "CA0000000001"},
        {R"(\\?\USB#VID_054C&PID_0C34#SY01#{6ac27878-a6fa-4155-ba85-f98f491d4f33})", "SY01"},
        {R"(\\?\usb#vid_04b0&pid_0443#nk-01.a_b#{6ac27878})", "NK-01.A_B"},
        // An instance id Windows made up for a device without a USB serial number.
        {R"(\\?\usb#vid_04b0&pid_0443#6&2a4f6c36&0&1#{6ac27878-a6fa-4155-ba85-f98f491d4f33})", ""},
        // Not a USB device interface path, or no instance part.
        {R"(\\?\swd#wpdbusenum#_??_usbstor#disk&ven_x#{6ac27878})", ""},
        {R"(\\?\usb#vid_04a9&pid_3218##{6ac27878})", ""},
        {R"(\\?\usb#vid_04a9&pid_3218#ca01)", ""},
        {"usb#vid_04a9&pid_3218#ca01#x", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(discovery::serialInDeviceId(c.id), c.serial) << c.id;
}

}  // namespace
