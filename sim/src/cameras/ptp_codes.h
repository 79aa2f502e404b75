// PTP codes the virtual cameras speak. The operation and response codes that the bridge
// sends and reads too are named once, in the program's tables (the standard ones and each
// maker's own), and reach the cameras through this namespace; what only the cameras need is
// named here.
#pragma once

#include <cstdint>

#include "drivers/canon/ptp_codes.h"
#include "drivers/nikon/ptp_codes.h"
#include "drivers/sony/ptp_codes.h"
#include "wpd/ptp_codes.h"

namespace sim::ptp {

using namespace ::ptp;

// Object formats.
constexpr std::uint16_t kFormatExifJpeg = 0x3801;
constexpr std::uint16_t kAssociationGenericFolder = 0x0001;

// PTP data types.
constexpr std::uint16_t kTypeInt16 = 0x0003;
constexpr std::uint16_t kTypeUInt16 = 0x0004;
constexpr std::uint16_t kTypeUInt32 = 0x0006;

}  // namespace sim::ptp
