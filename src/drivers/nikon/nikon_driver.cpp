#include "drivers/nikon/nikon_driver.h"

#include <chrono>
#include <span>
#include <thread>
#include <vector>

#include "camera/camera.h"
#include "drivers/live_view_frame.h"
#include "drivers/nikon/ptp_codes.h"
#include "drivers/standard/standard_driver.h"
#include "wpd/ptp_codes.h"
#include "wpd/ptp_executor.h"

namespace drivers {
namespace {

using camera::Camera;
using camera::Operation;

// How long StartLiveView and DeviceReady are asked again while the body answers busy, and
// how often.
constexpr auto kReadyWithin = std::chrono::seconds(2);
constexpr auto kAskEvery = std::chrono::milliseconds(20);
// Where the JPEG starts after the header of each generation of bodies.
constexpr std::size_t kHeaderSizes[] = {384, 128, 64};
// A still during live view: no autofocus, onto the card.
constexpr std::uint32_t kNoAutofocus = 0xFFFFFFFF;
constexpr std::uint32_t kOntoCard = 0;

bool busy(const wpd::PtpResult& result) {
    const std::uint32_t rc = result.responseCode();
    return SUCCEEDED(result.hr) && (rc == ptp::kRcDeviceBusy || rc == 0xA004 || rc == 0xA207);
}

// The operation, again every kAskEvery while the body answers busy, for up to kReadyWithin.
template <class Operation>
wpd::PtpResult untilNotBusy(Operation&& operation) {
    const auto giveUp = std::chrono::steady_clock::now() + kReadyWithin;
    while (true) {
        wpd::PtpResult result = operation();
        if (!busy(result) || std::chrono::steady_clock::now() >= giveUp) return result;
        std::this_thread::sleep_for(kAskEvery);
    }
}

// The JPEG after the header: at the first of the generations' header sizes where one starts.
std::optional<std::span<const std::uint8_t>> liveViewJpeg(std::span<const std::uint8_t> data) {
    for (std::size_t header : kHeaderSizes) {
        if (data.size() > header + 2 && data[header] == 0xFF && data[header + 1] == 0xD8) return data.subspan(header);
    }
    return std::nullopt;
}

class NikonDriver final : public StandardDriver {
public:
    std::string_view name() const override { return "nikon"; }

    bool supports(Operation operation) const override {
        return operation == Operation::LiveView || StandardDriver::supports(operation);
    }

    void sessionClosed() override {
        liveView_ = false;
        StandardDriver::sessionClosed();
    }

    // During live view a still goes through the body's own capture onto the card, asked
    // again while the body is busy; live view then has to be started again.
    std::optional<events::lines::Failure> trigger(Camera& camera) override {
        if (!liveView_) return StandardDriver::trigger(camera);
        IPortableDevice* device = camera.device.get();
        return reportRelease(
            camera, untilNotBusy([&] {
                return wpd::ptpCommandNoData(device, ptp::kOpNikonInitiateCaptureRecInMedia, {kNoAutofocus, kOntoCard});
            }));
    }

    // StartLiveView, then DeviceReady until the body is ready.
    wpd::PtpResult startLiveView(Camera& camera) override {
        IPortableDevice* device = camera.device.get();
        wpd::PtpRun run;
        run.then([&] {
               return untilNotBusy([&] { return wpd::ptpCommandNoData(device, ptp::kOpNikonStartLiveView, {}); });
           })
            .then([&] {
                return untilNotBusy([&] { return wpd::ptpCommandNoData(device, ptp::kOpNikonDeviceReady, {}); });
            });
        liveView_ = run.result().succeeded();
        return run.result();
    }

    // GetLiveViewImg: busy is no frame yet; NotLiveView (the body left it, after a still or
    // by itself) starts it again.
    camera::Frame liveViewFrame(Camera& camera) override {
        camera::Frame frame;
        std::vector<std::uint8_t> data;
        frame.status = wpd::ptpCommandReadData(camera.device.get(), ptp::kOpNikonGetLiveViewImg, {}, data);
        if (busy(frame.status)) return frame;
        if (SUCCEEDED(frame.status.hr) && frame.status.responseCode() == ptp::kRcNikonNotLiveView) {
            const wpd::PtpResult restarted = startLiveView(camera);
            if (!restarted.succeeded()) {
                frame.kind = camera::Frame::Kind::Failed;
                frame.status = restarted;
            }
            return frame;
        }
        return answeredFrame(std::move(frame), data, liveViewJpeg);
    }

    void stopLiveView(Camera& camera) override {
        wpd::ptpCommandNoData(camera.device.get(), ptp::kOpNikonEndLiveView, {});
        liveView_ = false;
    }

private:
    bool liveView_ = false;
};

}  // namespace

std::unique_ptr<camera::Driver> makeNikonDriver() { return std::make_unique<NikonDriver>(); }

}  // namespace drivers
