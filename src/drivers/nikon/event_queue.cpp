/*
 * Reads a Nikon body's queued events from the answer to GetEvent and decodes them into device
 * events.
 */
#include "drivers/nikon/event_queue.h"

#include "drivers/nikon/ptp_codes.h"
#include "wpd/ptp_data.h"

namespace drivers::nikon {

std::vector<camera::DeviceEvent> readEventQueue(std::span<const std::uint8_t> data) {
    ptp::DataReader in(data);
    const std::uint16_t count = in.u16();
    std::vector<camera::DeviceEvent> events;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint16_t code = in.u16();
        const std::uint32_t parameter = in.u32();
        // An entry cut short is dropped: a count of 3 in 14 bytes gives two entries, 2 + 2 * 6
        // bytes.
        if (!in.ok()) break;
        events.push_back({code, {parameter}});
    }
    return events;
}

wpd::PtpResult takeEvents(IPortableDevice* device, std::vector<camera::DeviceEvent>& events) {
    std::vector<std::uint8_t> data;
    const wpd::PtpResult result = wpd::ptpCommandReadData(device, ptp::kOpNikonGetEvent, {}, data);
    // On failure the caller's list is emptied, so no earlier events remain in it.
    events = result.succeeded() ? readEventQueue(data) : std::vector<camera::DeviceEvent>{};
    return result;
}

}  // namespace drivers::nikon
