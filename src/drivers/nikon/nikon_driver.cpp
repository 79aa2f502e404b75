#include "drivers/nikon/nikon_driver.h"

#include <span>
#include <vector>

#include "camera/camera.h"
#include "drivers/live_view_frame.h"
#include "drivers/nikon/event_queue.h"
#include "drivers/nikon/live_view.h"
#include "drivers/nikon/ptp_codes.h"
#include "drivers/standard/standard_driver.h"
#include "events/output_options.h"
#include "wpd/busy.h"
#include "wpd/ptp_codes.h"
#include "wpd/ptp_executor.h"

namespace drivers {
namespace {

using camera::Camera;
using camera::Operation;

// A still during live view: no autofocus, onto the card.
constexpr std::uint32_t kNoAutofocus = 0xFFFFFFFF;
constexpr std::uint32_t kOntoCard = 0;

// A body between two operations: DeviceBusy, or one of its own busy answers.
const wpd::BusyCodes& nikonBusy() {
    static const wpd::BusyCodes codes{ptp::kRcNikonInvalidStatus, ptp::kRcNikonBusyA207};
    return codes;
}

class NikonDriver final : public StandardDriver {
public:
    NikonDriver() : StandardDriver(NikonBodies{}) {}

    std::string_view name() const override { return "nikon"; }

    bool supports(Operation operation) const override {
        return operation == Operation::LiveView || StandardDriver::supports(operation);
    }

    // Protocol 2 reads the body's event queue: what it queued before the session began is
    // no news of the session, and goes.
    bool setUp(Camera& camera) override {
        if (events::outputOptions().protocol == 2) readEventQueue(camera);
        return true;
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
        return reportRelease(camera, wpd::askWhileBusy(
                                         [&] {
                                             return wpd::ptpCommandNoData(device,
                                                                          ptp::kOpNikonInitiateCaptureRecInMedia,
                                                                          {kNoAutofocus, kOntoCard});
                                         },
                                         nikonBusy()));
    }

    // StartLiveView, then DeviceReady until the body is ready, each asked again while the
    // body is busy.
    wpd::PtpResult startLiveView(Camera& camera) override {
        IPortableDevice* device = camera.device.get();
        wpd::PtpRun run;
        run.then([&] {
               return wpd::askWhileBusy([&] { return wpd::ptpCommandNoData(device, ptp::kOpNikonStartLiveView, {}); },
                                        nikonBusy());
           })
            .then([&] {
                return wpd::askWhileBusy([&] { return wpd::ptpCommandNoData(device, ptp::kOpNikonDeviceReady, {}); },
                                         nikonBusy());
            });
        liveView_ = run.result().succeeded();
        return run.result();
    }

    // GetLiveViewImageEx where the body lists it (a Z body), else GetLiveViewImg: busy is no
    // frame yet; NotLiveView (the body left it, after a still or by itself) starts it again.
    camera::Frame liveViewFrame(Camera& camera) override {
        camera::Frame frame;
        std::vector<std::uint8_t> data;
        frame.status = wpd::ptpCommandReadData(camera.device.get(), frameOperation(camera), {}, data);
        if (nikonBusy().answered(frame.status)) return frame;
        if (SUCCEEDED(frame.status.hr) && frame.status.responseCode() == ptp::kRcNikonNotLiveView) {
            const wpd::PtpResult restarted = startLiveView(camera);
            if (!restarted.succeeded()) {
                frame.kind = camera::Frame::Kind::Failed;
                frame.status = restarted;
            }
            return frame;
        }
        return answeredFrame(std::move(frame), data, nikon::liveViewJpeg);
    }

    void stopLiveView(Camera& camera) override {
        wpd::ptpCommandNoData(camera.device.get(), ptp::kOpNikonEndLiveView, {});
        liveView_ = false;
    }

protected:
    // GetEvent, on a body that lists it.
    std::optional<QueuedEvents> readEventQueue(Camera& camera) override {
        wpd::PtpResult status;
        const DeviceInfo* info = deviceInfo(camera, status);
        if (info == nullptr || !info->hasOperation(ptp::kOpNikonGetEvent)) return std::nullopt;
        QueuedEvents queued;
        queued.status = nikon::takeEvents(camera.device.get(), queued.events);
        return queued;
    }

private:
    std::uint16_t frameOperation(Camera& camera) {
        wpd::PtpResult status;
        const DeviceInfo* info = deviceInfo(camera, status);
        const bool ex = info != nullptr && info->hasOperation(ptp::kOpNikonGetLiveViewImageEx);
        return ex ? ptp::kOpNikonGetLiveViewImageEx : ptp::kOpNikonGetLiveViewImg;
    }

    bool liveView_ = false;
};

}  // namespace

std::unique_ptr<camera::Driver> makeNikonDriver() { return std::make_unique<NikonDriver>(); }

}  // namespace drivers
