// The three camera makers told apart by the USB vendor id inside a device id.
#pragma once

#include <cstdint>
#include <string_view>

namespace discovery {

struct VendorEntry {
    std::string_view substring;  // as it appears in a WPD device id, lower case
    std::int32_t vendorId;       // the USB vendor id announced to the host
};

// In the order that decides vendor_id when several match.
inline constexpr VendorEntry kCanon{"vid_04a9", 1193};
inline constexpr VendorEntry kNikon{"vid_04b0", 1200};
inline constexpr VendorEntry kSony{"vid_054c", 1356};
inline constexpr VendorEntry kVendors[] = {kCanon, kNikon, kSony};

// What a device id tells about the camera behind it (case-sensitive substring tests).
struct VendorInfo {
    std::int32_t vendorId = 0;
    bool canTrigger = false;
    bool canShutterOnCamera = true;
    bool isCanon = false;
    bool isSony = false;
};

VendorInfo classifyDevice(std::string_view deviceId);

}  // namespace discovery
