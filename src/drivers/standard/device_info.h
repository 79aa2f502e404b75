// A camera's DeviceInfo dataset (GetDeviceInfo, 0x1001): whose vendor extension it speaks,
// the operations and device properties it has, and who it is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drivers {

struct DeviceInfo {
    std::uint32_t vendorExtension = 0;
    std::vector<std::uint16_t> operations;
    std::vector<std::uint16_t> properties;
    std::string manufacturer;
    std::string model;
    std::string version;
    std::string serial;

    bool hasOperation(std::uint16_t opcode) const;
    bool hasProperty(std::uint16_t code) const;
    // Manufacturer begins with the maker's name, in any letter case ("Nikon Corporation",
    // "NIKON").
    bool madeBy(std::string_view maker) const;
};

// Nothing when the dataset ends before its serial number.
std::optional<DeviceInfo> readDeviceInfo(std::span<const std::uint8_t> dataset);

}  // namespace drivers
