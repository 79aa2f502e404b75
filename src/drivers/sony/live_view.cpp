/*
 * Fetches one frame with a single GetObject and passes the bytes to answeredFrame, with
 * liveViewJpeg as the function that finds the picture in them.
 */
#include "drivers/sony/live_view.h"

#include <vector>

#include "drivers/live_view_frame.h"
#include "drivers/sony/ptp_codes.h"
#include "wpd/ptp_codes.h"
#include "wpd/ptp_executor.h"

namespace drivers::sony {

camera::Frame liveViewFrame(IPortableDevice* device) {
    camera::Frame frame;
    std::vector<std::uint8_t> data;
    frame.status = wpd::ptpCommandReadData(device, ptp::kOpGetObject, {ptp::kSonyLiveViewHandle}, data);
    const std::uint32_t rc = frame.status.responseCode();
    // These answers return the status alone, with no look at the data.
    if (SUCCEEDED(frame.status.hr) &&
        (rc == ptp::kRcAccessDenied || rc == ptp::kRcInvalidObjectHandle || rc == ptp::kRcDeviceBusy)) {
        return frame;
    }
    return answeredFrame(std::move(frame), data, liveViewJpeg);
}

std::optional<std::span<const std::uint8_t>> liveViewJpeg(std::span<const std::uint8_t> data) {
    if (data.size() < 16) return std::nullopt;
    auto u32At = [&](std::size_t at) {
        return static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24);
    };
    // Held in 64 bits so the sum below cannot wrap: offset 0xFFFFFFFF plus size 2 would be 1 in 32
    // bits and pass the check.
    const std::uint64_t offset = u32At(0);
    const std::uint64_t size = u32At(4);
    if (size < 2 || offset + size > data.size()) return std::nullopt;
    const std::span<const std::uint8_t> jpeg = data.subspan(offset, size);
    if (jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
    return jpeg;
}

}  // namespace drivers::sony
