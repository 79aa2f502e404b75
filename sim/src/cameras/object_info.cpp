// The PTP ObjectInfo dataset (GetObjectInfo).
#include "cameras/byte_writer.h"
#include "cameras/camera.h"

namespace sim::detail {

std::vector<std::uint8_t> objectInfoDataset(std::uint16_t format, std::uint64_t size, std::uint32_t parent,
                                            const std::wstring& fileName, std::uint32_t storageId) {
    const bool folder = format == ptp::kFormatAssociation;
    const std::u16string name(fileName.begin(), fileName.end());
    const std::u16string date = u"20240501T101500";
    ptp::ByteWriter w;
    w.u32(storageId)
        .u16(format)
        .u16(0)  // protection status
        .u32(size >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size))
        .u16(0)  // thumb format
        .u32(0)  // thumb compressed size
        .u32(0)  // thumb width
        .u32(0)  // thumb height
        .u32(0)  // image width
        .u32(0)  // image height
        .u32(0)  // image bit depth
        .u32(parent)
        .u16(folder ? ptp::kAssociationGenericFolder : 0)
        .u32(0)  // association description
        .u32(0)  // sequence number
        .ptpString(name)
        .ptpString(date)  // capture date
        .ptpString(date)  // modification date
        .ptpString(u"");  // keywords
    return w.take();
}

}  // namespace sim::detail
