// Who a virtual camera is, by its kind: what its DeviceInfo and WPD's device object say of
// its maker, model and firmware, and the VendorExtensionID its DeviceInfo reports unless a
// world setting gives another (a Nikon reports MTP's, 6, as the bodies seen do).
#pragma once

#include <cstdint>
#include <string>

#include "sim/world.h"

namespace sim::detail {

struct CameraIdentity {
    std::u16string manufacturer;
    std::u16string model;
    std::u16string firmware;
    std::uint32_t vendorExtension = 0;
};

CameraIdentity identityOf(CameraKind kind);

}  // namespace sim::detail
