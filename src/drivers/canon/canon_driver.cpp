#include "drivers/canon/canon_driver.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "camera/camera.h"
#include "drivers/canon/added_objects.h"
#include "drivers/canon/canon_busy.h"
#include "drivers/canon/canon_events.h"
#include "drivers/canon/canon_focus.h"
#include "drivers/canon/canon_settings.h"
#include "drivers/canon/live_view.h"
#include "drivers/canon/ptp_codes.h"
#include "drivers/canon/settings_table.h"
#include "drivers/known_settings.h"
#include "drivers/shutter_released.h"
#include "drivers/standard/device_info.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/json.h"
#include "events/output_options.h"
#include "objects/card_pictures.h"
#include "objects/delete.h"
#include "objects/describe.h"
#include "objects/download.h"
#include "objects/object_handle.h"
#include "wpd/ptp_codes.h"
#include "wpd/ptp_executor.h"

namespace drivers {
namespace {

using camera::Camera;
using camera::Operation;
using camera::PollResult;

struct SetupStep {
    const char* label;  // part of the reported text
    std::uint16_t opcode;
};

// Each step takes the parameter 1; closing takes them back with 0, in the reverse order.
constexpr SetupStep kSetupSteps[] = {
    {"SetRemoteMode(1)", ptp::kOpCanonSetRemoteMode},
    {"SetEventMode(1)", ptp::kOpCanonSetEventMode},
};

// The full press of bodies without a half-press step, for the release and its end.
constexpr std::uint32_t kFullPress = 3;

// Asks a body that lists SetRequestOLCInfoGroup (its DeviceInfo) to tell every group of its
// OLC info in its event records, among them the result of its autofocus. A body that lacks
// it, or refuses, still tells of its focus its other ways: the step writes no line and its
// failure leaves the session as it is.
void requestOlcInfo(IPortableDevice* device) {
    std::vector<std::uint8_t> data;
    if (!wpd::ptpCommandReadData(device, ptp::kOpGetDeviceInfo, {}, data).succeeded()) return;
    const std::optional<DeviceInfo> info = readDeviceInfo(data);
    if (!info || !info->hasOperation(ptp::kOpCanonSetRequestOlcInfoGroup)) return;
    wpd::ptpCommandNoData(device, ptp::kOpCanonSetRequestOlcInfoGroup, {ptp::kCanonOlcInfoAllGroups});
}

class CanonDriver final : public camera::Driver {
public:
    std::string_view name() const override { return "canon"; }

    bool supports(Operation operation) const override { return operation != Operation::DescribeShot; }

    // Remote mode, then event mode; each step reports itself, and the first failure ends
    // the set-up. Protocol 2, which reads what the camera tells of its focus, then asks for
    // its OLC info; protocol 1 passes the camera's records on as they come and leaves them as
    // they were.
    bool setUp(Camera& camera) override {
        for (const SetupStep& step : kSetupSteps) {
            const wpd::PtpResult result = wpd::ptpCommandNoData(camera.device.get(), step.opcode, {1});
            events::emitEvent(events::lines::setupStep(camera.id, step.label, result.hr, result.responseCode()));
            if (!result.succeeded()) return false;
        }
        if (events::outputOptions().protocol == 2) requestOlcInfo(camera.device.get());
        return true;
    }

    // Live view that still streams to the PC stops first; then event mode and remote mode
    // go back to 0: the camera's own controls are its own again.
    void tearDown(Camera& camera) override {
        if (liveView_.on()) liveView_.stop(camera.device.get());
        for (auto step = std::rbegin(kSetupSteps); step != std::rend(kSetupSteps); ++step) {
            wpd::ptpCommandNoData(camera.device.get(), step->opcode, {0});
        }
    }

    // The event records pending since the last poll, passed on as they came; in protocol 2
    // each ObjectAddedEx record among them is a picture, named by its handle (with those a
    // command's read of the records found since the last poll), and data that holds nothing
    // but the terminator (an idle body's answer) is no line. A camera busy for a moment
    // (DeviceBusy, ObjectNotReady) is polled again by the next cycle. What WPD's events told
    // of is let go: the records tell of the camera's pictures and settings.
    PollResult poll(Camera& camera) override {
        if (camera.addedObjects) camera.addedObjects->takeAll();
        if (camera.deviceEvents) camera.deviceEvents->takeAll();
        PollResult result;
        result.status = events_.read(camera).status;
        result.busy = canon::busyCodes().answered(result.status);
        result.pictures = events_.takePictures();
        return result;
    }

    // The remote release pair.
    std::optional<events::lines::Failure> trigger(Camera& camera) override {
        IPortableDevice* device = camera.device.get();
        wpd::PtpRun run;
        run.then([&] {
               return wpd::ptpCommandNoData(device, ptp::kOpCanonRemoteReleaseOn, {kFullPress, 0});
           })
            .then([&] { return wpd::ptpCommandNoData(device, ptp::kOpCanonRemoteReleaseOff, {kFullPress}); });
        const wpd::PtpResult& result = run.result();
        if (result.succeeded()) {
            reportShutterReleased(camera, events::lines::canonShutterReleased(camera.id));
            return std::nullopt;
        }
        const auto failure = events::lines::failures::canonShutter(result.hr, result.responseCode());
        events::emitEvent(events::lines::shutterFailed(camera.id, failure));
        return failure;
    }

    // Protocol 2 also names an object by its handle, as the pictures are named: then the
    // camera's ObjectInfo answers. Anything else is a WPD object id.
    void describe(Camera& camera, std::string_view item) override {
        if (events::outputOptions().protocol == 2) {
            if (const std::optional<std::uint32_t> handle = objects::parseWholeObjectHandle(item)) {
                objects::describePtpObject(camera, item, *handle);
                return;
            }
        }
        objects::describeWpdObject(camera, item);
    }

    // EOS bodies read objects in pieces too, so a download leaves room for live view frames.
    void download(Camera& camera, std::string_view item, std::string_view path) override {
        objects::downloadPtpObject(camera, item, path, true);
    }

    // PTP DeleteObject of the handle in item.
    void remove(Camera& camera, std::string_view item) override { objects::deletePtpObject(camera, item); }

    camera::Transfer fetch(Camera& camera, std::string_view item, const camera::Destination& to) override {
        return objects::fetchPtpObject(camera, item, to, true);
    }

    std::optional<events::lines::Failure> erase(Camera& camera, std::string_view item) override {
        return objects::erasePtpObject(camera, item);
    }

    void sessionClosed() override {
        known_.clear();
        events_.clear();
        liveView_.forget();
    }

    camera::SettingsRead readSettings(Camera& camera) override { return readCanonSettings(camera, events_, known_); }

    camera::SettingWrite writeSetting(Camera& camera, settings::Name name, std::string_view value) override {
        return writeCanonSetting(camera, events_, known_, name, value);
    }

    std::optional<events::lines::Failure> listPictures(
        Camera& camera, const std::function<void(const settings::CardPicture&)>& each) override {
        return objects::listPtpPictures(camera, each);
    }

    camera::FocusResult focus(Camera& camera) override { return canonFocus(camera, events_); }

    wpd::PtpResult startLiveView(Camera& camera) override { return liveView_.start(camera.device.get()); }
    camera::Frame liveViewFrame(Camera& camera) override { return liveView_.frame(camera.device.get()); }
    void stopLiveView(Camera& camera) override { liveView_.stop(camera.device.get()); }

private:
    KnownSettings known_{canonText};
    CanonEvents events_{known_};
    canon::LiveView liveView_;
};

}  // namespace

std::unique_ptr<camera::Driver> makeCanonDriver() { return std::make_unique<CanonDriver>(); }

}  // namespace drivers
