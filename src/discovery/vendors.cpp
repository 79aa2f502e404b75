/*
 * Derives a camera's maker flags and abilities from the vendor id texts in its device id.
 */
#include "discovery/vendors.h"

namespace discovery {

VendorInfo classifyDevice(std::string_view deviceId) {
    VendorInfo info;
    for (const VendorEntry& vendor : kVendors) {
        if (deviceId.find(vendor.substring) == std::string_view::npos) continue;
        // canTrigger is still false only at the first match, so later matches leave vendorId
        // alone.
        if (!info.canTrigger) info.vendorId = vendor.vendorId;
        info.canTrigger = true;
    }
    info.isCanon = deviceId.find(kCanon.substring) != std::string_view::npos;
    info.isSony = deviceId.find(kSony.substring) != std::string_view::npos;
    info.canShutterOnCamera = !info.isCanon;
    return info;
}

}  // namespace discovery
