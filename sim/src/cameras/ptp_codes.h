// PTP codes the virtual cameras speak. The operation and response codes that the bridge
// sends and reads too are named once, in the program's tables (the standard ones and each
// maker's own), and reach the cameras through this namespace; what only the cameras need is
// named here.
#pragma once

#include <cstdint>

#include "drivers/canon/ptp_codes.h"
#include "drivers/nikon/ptp_codes.h"
#include "drivers/canon/settings_codes.h"
#include "drivers/sony/ptp_codes.h"
#include "drivers/sony/settings_codes.h"
#include "drivers/standard/ptp_codes.h"
#include "wpd/ptp_codes.h"
#include "wpd/ptp_data.h"

namespace sim::ptp {

using namespace ::ptp;

// Response codes only the cameras give.
constexpr std::uint16_t kRcIncompleteTransfer = 0x2007;
constexpr std::uint16_t kRcInvalidStorageId = 0x2008;
constexpr std::uint16_t kRcInvalidDevicePropFormat = 0x201B;

// Object formats.
constexpr std::uint16_t kFormatExifJpeg = 0x3801;
constexpr std::uint16_t kAssociationGenericFolder = 0x0001;

}  // namespace sim::ptp
