// What the bridge reads out of a PTP ObjectInfo dataset (GetObjectInfo): the object's
// format, size, file name and folder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace objects {

struct ObjectInfoSummary {
    std::uint16_t format = 0;  // 0x3801 EXIF/JPEG, 0x3001 folder ...
    std::uint64_t size = 0;    // ObjectCompressedSize; 4294967295 means 4 GiB or more
    std::string name;          // the file name, UTF-8
    std::uint32_t parent = 0;  // ParentObject: the folder's handle, 0 at the top of the card
};

// nullopt when the dataset is too short to hold the file name it announces.
std::optional<ObjectInfoSummary> readObjectInfo(std::span<const std::uint8_t> dataset);

}  // namespace objects
