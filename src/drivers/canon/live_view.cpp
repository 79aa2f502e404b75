#include "drivers/canon/live_view.h"

#include <vector>

#include "drivers/canon/canon_busy.h"
#include "drivers/canon/ptp_codes.h"
#include "drivers/canon/settings_codes.h"
#include "drivers/live_view_frame.h"
#include "wpd/ptp_codes.h"
#include "wpd/ptp_executor.h"

namespace drivers::canon {
namespace {

// The largest frame buffer a host takes: GetViewFinderData's first of its three parameters
// (the other two are 0).
constexpr std::uint32_t kFrameBuffer = 0x00200000;
// The body is kept awake this often while it streams.
constexpr auto kKeepOnEvery = std::chrono::seconds(10);
constexpr std::uint32_t kRecordJpeg = 1;
constexpr std::uint32_t kRecordJpegAlt = 11;

std::uint32_t u32At(std::span<const std::uint8_t> data, std::size_t at) {
    return static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24);
}

// SetDevicePropValueEx: u32 length (12), u32 property, the value in 4 bytes.
wpd::PtpResult setProperty(IPortableDevice* device, std::uint32_t code, std::uint32_t value) {
    std::vector<std::uint8_t> data;
    for (std::uint32_t word : {12u, code, value}) {
        for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    return wpd::ptpCommandWriteData(device, ptp::kOpCanonSetDevicePropValueEx, {}, data);
}

}  // namespace

// A body busy for a moment (one in movie mode answers the EVF mode's write busy, then goes
// on) is asked again.
wpd::PtpResult LiveView::start(IPortableDevice* device) {
    keepOnDue_ = std::chrono::steady_clock::now() + kKeepOnEvery;
    const auto write = [device](std::uint32_t code, std::uint32_t value) {
        return wpd::askWhileBusy([&] { return setProperty(device, code, value); }, canon::busyCodes());
    };
    wpd::PtpRun run;
    run.then([&] { return write(ptp::kCanonPropEvfMode, 1); }).then([&] {
        return write(ptp::kCanonPropEvfOutputDevice, ptp::kCanonEvfOutputPc);
    });
    on_ = run.result().succeeded();
    return run.result();
}

camera::Frame LiveView::frame(IPortableDevice* device) {
    if (std::chrono::steady_clock::now() >= keepOnDue_) {
        keepOnDue_ = std::chrono::steady_clock::now() + kKeepOnEvery;
        wpd::ptpCommandNoData(device, ptp::kOpCanonKeepDeviceOn, {});
    }
    camera::Frame frame;
    std::vector<std::uint8_t> data;
    frame.status = wpd::ptpCommandReadData(device, ptp::kOpCanonGetViewFinderData, {kFrameBuffer, 0, 0}, data);
    const std::uint32_t rc = frame.status.responseCode();
    if (SUCCEEDED(frame.status.hr) && (rc == ptp::kRcCanonObjectNotReady || rc == ptp::kRcDeviceBusy)) return frame;
    return answeredFrame(std::move(frame), data, viewFinderJpeg);
}

void LiveView::stop(IPortableDevice* device) {
    on_ = false;
    setProperty(device, ptp::kCanonPropEvfOutputDevice, 0);
    setProperty(device, ptp::kCanonPropEvfMode, 0);
}

std::optional<std::span<const std::uint8_t>> viewFinderJpeg(std::span<const std::uint8_t> data) {
    std::size_t at = 0;
    while (at + 8 <= data.size()) {
        const std::uint32_t length = u32At(data, at);
        const std::uint32_t type = u32At(data, at + 4);
        if (length < 8 || length > data.size() - at) return std::nullopt;
        if (type == kRecordJpeg || type == kRecordJpegAlt) return data.subspan(at + 8, length - 8);
        at += length;
    }
    return std::nullopt;
}

}  // namespace drivers::canon
