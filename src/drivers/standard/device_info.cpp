/*
 * Reads a DeviceInfo dataset front to back and answers questions about the result. Fields are
 * found only by their order, so values nobody keeps are still read to bring the reader to the next
 * one.
 */
#include "drivers/standard/device_info.h"

#include <algorithm>

#include "wpd/ptp_data.h"

namespace drivers {

bool DeviceInfo::hasOperation(std::uint16_t opcode) const {
    return std::find(operations.begin(), operations.end(), opcode) != operations.end();
}

bool DeviceInfo::hasProperty(std::uint16_t code) const {
    return std::find(properties.begin(), properties.end(), code) != properties.end();
}

// The size check comes first because std::equal walks the whole of maker and would run past a
// shorter manufacturer. Only A to Z are folded, and an empty maker matches every camera.
bool DeviceInfo::madeBy(std::string_view maker) const {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return manufacturer.size() >= maker.size() && std::equal(maker.begin(), maker.end(), manufacturer.begin(),
                                                             [&](char a, char b) { return lower(a) == lower(b); });
}

// StandardVersion, VendorExtensionID, VendorExtensionVersion, VendorExtensionDesc,
// FunctionalMode, then the lists of operations, events, device properties, capture and image
// formats, then Manufacturer, Model, DeviceVersion and SerialNumber.
std::optional<DeviceInfo> readDeviceInfo(std::span<const std::uint8_t> dataset) {
    ptp::DataReader in(dataset);
    DeviceInfo info;
    in.u16();
    info.vendorExtension = in.u32();
    in.u16();
    in.string();
    in.u16();
    info.operations = in.u16Array();
    in.u16Array();
    info.properties = in.u16Array();
    in.u16Array();
    in.u16Array();
    info.manufacturer = in.string();
    info.model = in.string();
    info.version = in.string();
    info.serial = in.string();
    // One check after the last read decides for the whole dataset; a partly filled info is not
    // returned.
    if (!in.ok()) return std::nullopt;
    return info;
}

}  // namespace drivers
